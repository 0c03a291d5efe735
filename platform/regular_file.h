#pragma once
// Every file the program reads or writes for the operator (settings, event and
// criteria files, exports, firmware images) must be a regular file, or not be
// there yet. The operator may pick anything in a file dialog: a FIFO would block
// an ordinary open until a writer comes, a device such as /dev/zero never ends,
// a folder reads as nothing. Such a path is opened without waiting, looked at,
// and refused with a text that says what it is; a file is read only up to the
// size its format can have.

#include <cstddef>
#include <string>

namespace wirak {

// Opens `path` for reading without blocking. Returns the descriptor (close-on-exec,
// back in blocking mode) when it is a regular file. Otherwise -1, errno set and
// *problem (may be null) the operator's text: the system's reason, or what the
// path is instead of a file (errno EISDIR for a folder, EINVAL for the others). A
// missing file gives ENOENT.
int openRegularFile(const std::string& path, std::string* problem);

// What readRegularFile found.
enum class FileRead {
    Read,      // the whole file is in *bytes
    TooLarge,  // the file holds more than the limit; *bytes holds the first `limit` bytes
    Failed,    // not opened or not read: *problem says why, errno is set
};

// Reads the regular file at `path`, at most `limit` bytes. Any thread.
FileRead readRegularFile(const std::string& path, size_t limit, std::string* bytes,
                         std::string* problem);

}  // namespace wirak
