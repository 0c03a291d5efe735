#pragma once
// The settings file ".nst": the settings shown in the program as 125
// single-precision values, 500 bytes little-endian with no header, the last
// value a checksum of the others. Saving takes the panels' values; loading fills
// the panels without a word to the unit, and the settings then count as coming
// from a file until the next protection record from a unit is shown.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/types.h"
#include "settings/settings_record.h"

namespace wirak {

inline constexpr int kSettingsSlots = 125;
inline constexpr int kChecksumSlot = 124;
inline constexpr size_t kSettingsFileSize = kSettingsSlots * 4;

// The image of the settings file. Slots 0-52 are filled by CollectSettings, the
// checksum by a save; a load replaces all 125, so slots 53-123 go back out as the
// last file read had them (0 before any). User-interface thread only.
extern float SettingsImage[kSettingsSlots];

// The single-precision running sum of slots 0-123.
float settingsChecksum(const float* slots);

// Fills slots 0-52 from the records and the name, as CollectSettings left them.
void fillSettingsImage();
// The same from the records and name given, into `image` (125 slots; slots 53-124
// are left alone).
void fillSettingsImageFrom(const ProtectionSettings& protection, const ServiceSettings& service,
                           const char* name, float* image);

// The 500 bytes of a file holding `slots` (125 values).
std::string settingsFileBytes(const float* slots);

// Takes a file's bytes into `slots` when they are a settings file: exactly 500
// bytes, every value a number, and a checksum equal (exactly) to the sum of the
// others. False otherwise, and `slots` is left as it was.
bool readSettingsFileBytes(std::string_view bytes, float* slots);

// Reads the settings file at `path` into `slots` as readSettingsFileBytes does;
// false when it cannot be read or is no settings file (`slots` unchanged).
bool readSettingsFile(const std::string& path, float* slots);

// The low byte of a value truncated to a 32-bit integer (negative values in two's
// complement, values of 2^31 and above as unsigned).
uint8_t lowByte(float value);

// Closes the image with its checksum and replaces the file at `path` with it in
// one step: the file holds its old content or the new one, whatever happens.
// False with the system's reason when the file could not be written.
bool writeSettingsFile(const std::string& path, std::string* error);

// Main-panel callbacks (user-interface thread, commit): save and load a file.
int zapis_nst_plik(int panel, int control, UiEvent event, int data1, int data2);
int odczyt_nst_plik(int panel, int control, UiEvent event, int data1, int data2);

}  // namespace wirak
