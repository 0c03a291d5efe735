// Feeds arbitrary bytes to the settings-file reader. An input one byte longer
// than a settings file gets that byte dropped and a matching checksum, so that
// the reading rules behind the checksum are reached too: an accepted file must
// give every slot a low byte and write back to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "settings/settings_file.h"

using namespace wirak;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (size == kSettingsFileSize + 1) {
        bytes.erase(0, 1);
        float slots[kSettingsSlots];
        std::memcpy(slots, bytes.data(), kSettingsFileSize);
        slots[kChecksumSlot] = settingsChecksum(slots);
        bytes = settingsFileBytes(slots);
    }
    float image[kSettingsSlots] = {};
    if (!readSettingsFileBytes(bytes, image)) return 0;
    for (float v : image) (void)lowByte(v);  // the sanitizers watch each conversion
    if (settingsFileBytes(image) != bytes) __builtin_trap();
    return 0;
}
