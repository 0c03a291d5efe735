#pragma once
// The layout of the settings answer (kCmdReadSettings): the protection record,
// whose variant byte fixes its length, then (that answer only) the unit's name.

#include <cstddef>
#include <cstdint>

namespace wirak {

inline constexpr size_t kSettingsVariantOffset = 32;
inline constexpr size_t kUnitNameLength = 10;
constexpr size_t settingsRecordLength(uint8_t variant) {
    return variant < 2 ? 43 : variant == 2 ? 55 : 60;
}

}  // namespace wirak
