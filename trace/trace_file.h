#pragma once
// The trace file of the command line (--trace FILE). Kept apart from the
// feature's header so that the program's entry, which includes Qt, needs
// nothing of the engine.

#include <string>

namespace wirak {

// Writes the link trace to `path` (appended) from now on, for the whole run.
// False with the system's error text. Before start-up, on the main thread.
bool startTraceFile(const std::string& path, std::string* error);

}  // namespace wirak
