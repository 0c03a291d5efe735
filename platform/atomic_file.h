#pragma once
// Files the program writes (settings, events, criteria records, exports) replace
// their old content in one step: the bytes go to a new file beside the target,
// are flushed to the disk, and that file is renamed over the target. A failure
// at any point leaves the old file as it was.

#include <string>
#include <string_view>

namespace wirak {

// Writes `bytes` as the whole new content of `path`. Returns false on failure,
// with the operating system's error number in *errorCode and a text saying what
// failed in *error (either may be null). Any thread.
bool writeFileAtomically(const std::string& path, std::string_view bytes,
                         std::string* error = nullptr, int* errorCode = nullptr);

}  // namespace wirak
