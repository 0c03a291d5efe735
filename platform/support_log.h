#pragma once
// The log for support: what happened in a run, in words an engineer reads when
// something went wrong in the field (the version, each connection, every
// message the operator saw, every write to a unit with its answer, every
// firmware step and its verdict, every file saved or loaded, the start and the
// end). Lines go to <folder>/wirak.log; at 1 MiB it becomes wirak.log.1, the
// older ones move up to wirak.log.4 and the oldest goes, so five files at most.
//
// The program never needs it: until it is opened, or when it cannot be written,
// lines are dropped, the second case with one line on standard error. Any thread.

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

namespace wirak {

inline constexpr size_t kSupportLogFileBytes = 1024 * 1024;
inline constexpr int kSupportLogFiles = 5;

class SupportLog {
  public:
    ~SupportLog();

    // Starts writing into <folder>/wirak.log (appended to), making the folder
    // when it is missing. False, with one line on standard error, when it cannot.
    bool open(const std::string& folder, size_t fileBytes = kSupportLogFileBytes,
              int files = kSupportLogFiles);
    void close();

    // One line, with the time in front. Nothing when the log is not open.
    void write(const std::string& text);

    // The folder of the log, empty when none is open.
    std::string folder() const;

  private:
    void rotateLocked();
    void failLocked(const char* what);

    mutable std::mutex mutex_;
    std::string folder_;
    std::FILE* file_ = nullptr;
    size_t size_ = 0;
    size_t fileBytes_ = kSupportLogFileBytes;
    int files_ = kSupportLogFiles;
};

// The program's log.
SupportLog& supportLog();

// A line in the program's log (shorthand for supportLog().write).
void supportNote(const std::string& text);

// While one exists, the lines of its thread are left out: the program's own
// bookkeeping (the preferences saved on every change) is not what support reads.
class SupportLogQuiet {
  public:
    SupportLogQuiet();
    ~SupportLogQuiet();
    SupportLogQuiet(const SupportLogQuiet&) = delete;
    SupportLogQuiet& operator=(const SupportLogQuiet&) = delete;
};

}  // namespace wirak
