#pragma once
// The command line's informative options: --version and --help print what the
// program is, what it reads and writes, and how it ends.

#include <cstdio>

namespace wirak {

struct StartOptions;

// "wirak 1.0.0 (<git description>)" and the licence, one line each.
void printVersion(std::FILE* to, const char* program);

// Every option, the environment variables, the files and the exit codes.
void printHelp(std::FILE* to);

// When the command line asks for --version or --help (-h), prints it and gives
// the exit status (0); otherwise -1, and the program starts as usual.
int informativeOption(int argc, char** argv);

// Reads the preferences (the headless program never writes them), starts on
// the last run's port and unit where the command line names none, and opens
// the support log with the run's start (its end is logged at the exit).
void startSession(int argc, char** argv, bool headless, StartOptions* start);

}  // namespace wirak
