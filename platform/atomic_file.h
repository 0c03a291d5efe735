#pragma once
// Files the program writes (settings, events, criteria records, exports) are
// replaced in one step: the new contents go into a temporary file beside the
// target, are flushed to the disk, and the temporary file is renamed over the
// target. A reader, a crash or a full disk therefore sees either the old file or
// the new one, never a part of either; a failure leaves the old file as it was.

#include <string>
#include <string_view>

namespace wirak {

// Writes `bytes` as the whole new contents of `path`. False on failure, with a
// text saying what failed in *error and the system's error number in *errorCode
// (either may be null); the old file is then untouched. A symbolic link is
// followed: the file it points to is replaced. An existing file keeps its
// permissions, and one the user may not write is refused. Any thread.
bool writeFileAtomically(const std::string& path, std::string_view bytes,
                         std::string* error = nullptr, int* errorCode = nullptr);

// Appends `bytes` to the end of `path` (created if missing) in the same one step:
// the old contents and the new bytes are written to the temporary file together,
// so an interrupted append leaves the file as it was before it, never with a
// part of the new bytes. Returns as writeFileAtomically.
bool appendFileAtomically(const std::string& path, std::string_view bytes,
                          std::string* error = nullptr, int* errorCode = nullptr);

}  // namespace wirak
