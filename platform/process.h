#pragma once
// Programs the program starts and does not wait for: the desktop's opener of a
// file, as an operator would double-click it.

#include <functional>
#include <string>
#include <vector>

namespace wirak {

// Starts a program with these arguments (argv[0] is looked up in PATH) without
// waiting for it; the child is reaped in the background, and `exited` (when
// given) gets its exit code (or -1 when a signal ended it) on the reaping
// thread. Returns its process id, or -1 when it could not be started.
int launchDetached(const std::vector<std::string>& argv,
                   const std::function<void(int exitCode)>& exited = {});

// Opens `path` with the desktop's opener and returns at once: xdg-open, whose
// end is reported to `failed` (on a thread of its own) when nothing opens the
// file; on Windows the file's association (ShellExecuteW), which says so at
// once. Returns false, without calling `failed`, when no opener could start
// or the system has nothing that opens the file. Any thread.
bool openWithDesktop(const std::string& path, const std::function<void()>& failed);

// The name the user running the program logged in with; "$USER" when unknown.
std::string loginName();

}  // namespace wirak
