#pragma once
// Files the program writes (settings, events, criteria, exports) are replaced in
// one step, so that a crash, a full disk or a pulled memory stick never leaves a
// half-written file behind: the new content goes into a temporary file beside
// the target, is flushed to the device and then renamed over the target.

#include <string>
#include <string_view>

namespace wirak {

// Replaces the file at `path` with `bytes` (any thread). Afterwards the file holds
// either its old content or the whole new one, whatever happens meanwhile. A file
// that existed keeps its permissions; a new one gets the usual ones (0666 less the
// umask). False when any step fails, with the system's reason in *error (when
// given): the old file is then left as it was and no temporary stays behind. The
// one exception is a folder that cannot be flushed after the rename: the new file
// is in place then, but may not have reached the device, so the save counts as failed.
bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error);

}  // namespace wirak
