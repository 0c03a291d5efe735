#include "platform/support_log.h"

#include <cerrno>
#include <cstring>

#include "platform/log_file.h"
#include "platform/xdg_dirs.h"

namespace wirak {

namespace {

std::string logPath(const std::string& folder, int generation) {
    std::string path = folder + "/wirak.log";
    if (generation > 0) path += "." + std::to_string(generation);
    return path;
}

}  // namespace

SupportLog::~SupportLog() {
    close();
}

bool SupportLog::open(const std::string& folder, size_t fileBytes, int files) {
    std::lock_guard lock(mutex_);
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    folder_ = folder;
    fileBytes_ = fileBytes;
    files_ = files < 1 ? 1 : files;
    if (!makeDirectories(folder)) {
        failLocked("the folder cannot be made");
        return false;
    }
    file_ = openLogForAppend(logPath(folder, 0));
    if (file_ == nullptr) {
        failLocked(std::strerror(errno));
        return false;
    }
    size_ = logFileSize(file_);
    return true;
}

void SupportLog::close() {
    std::lock_guard lock(mutex_);
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    folder_.clear();
}

std::string SupportLog::folder() const {
    std::lock_guard lock(mutex_);
    return folder_;
}

void SupportLog::write(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (file_ == nullptr) return;
    // One entry is one line: the line breaks of a message box's text are shown as "\n".
    std::string line = logTimeStamp() + " ";
    for (char c : text) {
        if (c == '\n')
            line += "\\n";
        else if (c != '\r')
            line += c;
    }
    line += '\n';
    if (size_ > 0 && size_ + line.size() > fileBytes_) {
        rotateLocked();
        if (file_ == nullptr) return;
    }
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
        failLocked(std::strerror(errno));
        return;
    }
    size_ += line.size();
}

void SupportLog::rotateLocked() {
    std::fclose(file_);
    file_ = nullptr;
    // wirak.log.3 -> .4, ..., wirak.log -> .1; the oldest is replaced.
    for (int g = files_ - 1; g >= 1; --g)
        replaceLogFile(logPath(folder_, g - 1), logPath(folder_, g));
    if (files_ == 1) removeLogFile(logPath(folder_, 0));
    file_ = openLogForAppend(logPath(folder_, 0));
    size_ = 0;
    if (file_ == nullptr) failLocked(std::strerror(errno));
}

void SupportLog::failLocked(const char* what) {
    std::fprintf(stderr, "wirak: the support log in %s is not written: %s\n", folder_.c_str(),
                 what);
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

SupportLog& supportLog() {
    static SupportLog log;
    return log;
}

namespace {
thread_local int quietDepth = 0;
}  // namespace

void supportNote(const std::string& text) {
    if (quietDepth == 0) supportLog().write(text);
}

SupportLogQuiet::SupportLogQuiet() {
    ++quietDepth;
}

SupportLogQuiet::~SupportLogQuiet() {
    --quietDepth;
}

}  // namespace wirak
