#pragma once
// Files the program writes (settings, events, criteria records, exports) are
// replaced in one step: the new contents go into a temporary file beside the
// target, are flushed to the disk, and the temporary file is renamed over the
// target. A reader, a crash or a full disk therefore sees either the old file or
// the new one, never a part of either; a failure leaves the old file as it was.
// Only a regular file is replaced (platform/regular_file.h). A temporary that a
// killed save left behind is removed by the next save into its folder once the
// process that made it (its id is in the temporary's name) has ended.

#include <string>
#include <string_view>

namespace wirak {

// Writes `bytes` as the whole new contents of `path`. False on failure, with a
// text saying what failed in *error and the system's error number in *errorCode
// (either may be null); the old file is then untouched. A symbolic link is
// followed: the file it points to is replaced. An existing file keeps its
// permissions, and one the user may not write is refused. Any thread.
[[nodiscard]] bool writeFileAtomically(const std::string& path, std::string_view bytes,
                                       std::string* error = nullptr, int* errorCode = nullptr);

// Appends `bytes` to the end of `path` (created if missing) in the same one step:
// the old contents and the new bytes are written to the temporary file together,
// so an interrupted append leaves the file as it was before it, never with a
// part of the new bytes. Returns as writeFileAtomically.
[[nodiscard]] bool appendFileAtomically(const std::string& path, std::string_view bytes,
                                        std::string* error = nullptr, int* errorCode = nullptr);

// Replaces a pair of files that belong together, a header and the data it
// describes (a COMTRADE .cfg and its .dat). Two renames are never one step, so
// they are ordered: after a failure or a kill at any moment a header stands only
// beside the data it was written with. Both new contents are written first; then
// the old header is moved aside, the data renamed into place, the new header
// renamed into place and the old header removed. A failure before the data's
// rename leaves the old pair as it was (a header that cannot be written leaves
// no new data behind); a kill between the renames leaves the data without a
// header. Returns as writeFileAtomically.
[[nodiscard]] bool writeFilePairAtomically(const std::string& header, std::string_view headerBytes,
                                           const std::string& data, std::string_view dataBytes,
                                           std::string* error = nullptr, int* errorCode = nullptr);

}  // namespace wirak
