#pragma once
// The support log's file operations where the systems differ: the file opened
// for appending so that no program started on the side inherits it, the local
// time a line is stamped with, and the rename over an older file that rotation
// does.

#include <cstddef>
#include <cstdio>
#include <string>

namespace wirak {

// Opens the file for appending, creating it (for its owner alone where the
// system has such rights); null with errno set when it cannot be.
std::FILE* openLogForAppend(const std::string& path);

// The local time now, as "YYYY-MM-DD HH:MM:SS.mmm".
std::string logTimeStamp();

// How many bytes the open file holds; 0 when that cannot be told.
size_t logFileSize(std::FILE* file);

// Renames `from` to `to`, replacing `to` when it is there; a missing `from` is
// nothing to do.
void replaceLogFile(const std::string& from, const std::string& to);

// Removes the file, when it is there.
void removeLogFile(const std::string& path);

}  // namespace wirak
