#pragma once
// The unit the program is connected to, as it reported itself: what every
// feature reads of it (the layout of its answers follows its variant). The
// settings feature writes it when the unit's settings record arrives; the shell
// forgets it when the operator picks another unit or port, since the next unit's
// identity is not known until it reports.

#include <string>

namespace wirak {

// A unit that has not reported itself is read as variant 2, the variant the
// program takes at start-up.
inline constexpr int kAssumedVariant = 2;

struct UnitIdentity {
    bool reported = false;          // the unit shown has sent its settings record
    int variant = kAssumedVariant;  // its protocol variant, 1 to 4
    float ctRatio = 0;              // its current-transformer ratio
    std::string name{};             // its name, in UTF-8
};

// Any thread.
UnitIdentity unitIdentity();
void setUnitIdentity(const UnitIdentity& identity);
void forgetUnitIdentity();

// The connection to the unit shown, counted from 1: forgetting the identity (another
// unit or port) begins the next one, so what a unit reported in an earlier
// connection is known as stale by its number. Any thread.
unsigned unitConnection();

}  // namespace wirak
