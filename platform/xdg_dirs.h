#pragma once
// The folders the program keeps its files in, after the desktop's base-directory
// rules: what the operator set up lives under the configuration folder, what
// helps support under the state folder, and throw-away files (a printout's panel
// image) under the run-time or cache folder, never in the current folder. On
// Windows the configuration folder is %APPDATA%, the state folder %LOCALAPPDATA%
// and the scratch folder the user's temporary one, each with wirak below it.

#include <string>

namespace wirak {

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::string configHome();

// $XDG_STATE_HOME when it is an absolute path, else ~/.local/state.
std::string stateHome();

// The program's preferences: <configHome>/wirak/wirak.conf.
std::string preferencesFilePath();

// The folder of the support log: <stateHome>/wirak.
std::string supportLogDirectory();

// A folder of the program's own for scratch files, created when missing:
// $XDG_RUNTIME_DIR/wirak, else $XDG_CACHE_HOME/wirak (~/.cache/wirak).
std::string scratchDirectory();

// A scratch file of that name in the scratch folder.
std::string scratchFilePath(const std::string& name);

// The folder a path is in (up to its last separator); empty when it names none.
std::string parentFolder(const std::string& path);

// Creates the folder and its missing parents (mode 0700 for those it makes).
// False when one cannot be made.
bool makeDirectories(const std::string& path);

// True when the path names an existing folder.
bool isDirectory(const std::string& path);

}  // namespace wirak
