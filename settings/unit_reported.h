#pragma once
// What the unit shown last reported of its settings in this connection: the
// protection record of each bank (answers 1 and 2), the service record (answers
// 0x0b and 10), its name and the bank it works with. A write sets what goes out
// against this; another unit or port (a new connection) forgets it, and so does
// a settings file loaded, whose values the unit was never asked about. Any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "settings/settings_record.h"

namespace wirak {

// The unit's record of `bank` (1 or 2), when it reported it in this connection.
std::optional<ProtectionSettings> reportedProtection(uint8_t bank);
std::optional<ServiceSettings> reportedService();
// The name in UTF-8, and the bank the unit works with (1 or 2).
std::optional<std::string> reportedName();
std::optional<uint8_t> reportedActiveBank();

// An answer brought these (response thread).
void noteReportedProtection(const ProtectionSettings& record);  // of record.bank
void noteReportedService(const ServiceSettings& record);
void noteReportedName(const std::string& name);
void noteReportedActiveBank(uint8_t bank);

// Everything reported so far is forgotten (a settings file was loaded).
void forgetReported();

}  // namespace wirak
