#pragma once
// Opens a file with the desktop's opener (xdg-open; on Windows the file's
// association), as an operator would by double-clicking it: the path travels as
// one argument of the program and never through a shell, so spaces and quotes
// in it are harmless (platform/process.h).

#include <string>

namespace wirak {

// Starts `xdg-open path` and returns at once; the opener runs on by itself and
// is reaped in the background. Returns 0, or a negative status when the opener
// could not be started. When it cannot be started, or ends with a failure (no
// program on the desktop opens the file), the operator is told in a box that
// names the file. Any thread.
int launchDesktopOpener(const std::string& path);

}  // namespace wirak
