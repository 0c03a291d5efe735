#pragma once
// Files the program writes (settings, events, criteria, exports) are replaced in
// one step: the new contents go into a temporary file beside the target, are
// flushed to the disk, and the temporary file is renamed over the target. A
// reader, a crash or a full disk therefore sees either the old file or the new
// one, never a part of either.

#include <string>
#include <string_view>

namespace wirak {

// Writes `bytes` as the whole new contents of `path`. False, with the reason in
// *error (when given), if it could not be done; the old file is then untouched.
// A symbolic link is followed: the file it points to is replaced. An existing
// file keeps its permissions. Any thread.
bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error);

// Appends `bytes` to the end of `path` (created if missing) in the same one step:
// the old contents and the new bytes are written to the temporary file together,
// so an interrupted append leaves the file as it was before it, never with a
// part of the new bytes. Returns as writeFileAtomically.
bool appendFileAtomically(const std::string& path, std::string_view bytes, std::string* error);

}  // namespace wirak
