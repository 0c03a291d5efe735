#pragma once
// What a write of the settings feature changes in the unit, for the question
// before it ("Zapis do Wiraka"), and what the unit kept otherwise than sent, for
// the box after its answer. The old values are what the unit last reported in
// this connection (settings/unit_reported.h); the new ones are the records as
// they go on the wire, at the resolution of the write.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "contract/write_question.h"
#include "settings/settings_record.h"

namespace wirak {

// The protection write of `next.bank` of a unit of `next.variant`.
WriteQuestion protectionWriteQuestion(const ProtectionSettings& next);
// The service write: the record as it goes out, to the unit at `unitNumber`
// (a new number in the record is a line of its own, as is each register clear).
WriteQuestion serviceWriteQuestion(const ServiceSettings& next, uint8_t variant, int unitNumber);
// The name (UTF-8), the active bank (1 or 2) and the clock set from the PC.
WriteQuestion nameWriteQuestion(const std::string& name);
WriteQuestion activeBankQuestion(uint8_t bank);
WriteQuestion clockQuestion(const std::tm& local);

// The values the unit's answer to a write holds otherwise than they were sent,
// one line each ("Prąd I> : jednostka przyjęła 250.0 A zamiast 300.0 A").
std::vector<std::string> protectionTakenOtherwise(const ProtectionSettings& sent,
                                                  const ProtectionSettings& answered);
std::vector<std::string> serviceTakenOtherwise(const ServiceSettings& sent,
                                               const ServiceSettings& answered, uint8_t variant);
// The box after a write that the unit answered with other values (any thread:
// it does not wait for the operator). Nothing for an empty list.
void tellTakenOtherwise(const std::vector<std::string>& lines);

}  // namespace wirak
