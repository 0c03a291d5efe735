#include "link/ERROR.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "link/INIT.h"
#include "platform/i18n.h"

namespace wirak {

namespace {
std::mutex sinkMutex;  // guards sink and boxSink; written by the setters, read by whoever reports
ErrorMessageSink sink;
LinkBoxSink boxSink;

// The system's text for an error number, wrapped at 80 columns as the system
// wraps its messages; empty when the system has none.
std::string systemText(int e) {
    if (e == 0) return {};
    std::string text = systemErrorText(e);
    std::string wrapped;
    size_t column = 0;
    for (char c : text) {
        if (column >= 80 && c == ' ') {
            wrapped += "\r\n";
            column = 0;
            continue;
        }
        wrapped += c;
        ++column;
    }
    return wrapped;
}
}  // namespace

void setErrorMessageSink(ErrorMessageSink s) {
    std::lock_guard lock(sinkMutex);
    sink = std::move(s);
}

void setDisplayErrors(bool on) {
    ttyInfo.displayErrors = on;
}

void setLinkBoxSink(LinkBoxSink s) {
    std::lock_guard lock(sinkMutex);
    boxSink = std::move(s);
}

void showLinkBox(const std::string& caption, const std::string& text) {
    LinkBoxSink s;
    {
        std::lock_guard lock(sinkMutex);
        s = boxSink;
    }
    if (s)
        s(caption, text);
    else
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

std::string formatSystemError(int errorNumber, const char* text) {
    std::string sys = systemText(errorNumber);
    text = tr(text);  // the program's words in the operator's language, the system's in C
    int n = std::snprintf(nullptr, 0, "Error %d: %s.\n\r%s\r\n", errorNumber, text, sys.c_str());
    std::string out(static_cast<size_t>(n), '\0');
    std::snprintf(out.data(), out.size() + 1, "Error %d: %s.\n\r%s\r\n", errorNumber, text,
                  sys.c_str());
    return out;
}

namespace {
// Shows the reporter's box with the text that `format` gives, while the
// display-errors flag is on; errno is left as it was.
template <typename Format>
void reportError(const Format& format) {
    const int e = errno;
    if (!ttyInfo.displayErrors) return;
    ErrorMessageSink s;
    {
        std::lock_guard lock(sinkMutex);
        s = sink;
    }
    std::string caption = kErrorReporterCaption;
    std::string message;
    try {
        message = format(e);
    } catch (const std::bad_alloc&) {
        // No room for the text: say so in the reporter's fallback box.
        caption = N_("Poważny Błąd");
        message = N_("Nie można wyświetlić błędu");
    }
    if (s)
        s(caption, message);
    else
        std::fprintf(stderr, "%s: %s", caption.c_str(), message.c_str());
    errno = e;
}
}  // namespace

void ErrorReporter(const char* text) {
    reportError([text](int e) { return formatSystemError(e, text); });
}

void ErrorReporterWithDetail(const char* text, const std::function<std::string(int)>& detail) {
    reportError([&](int e) { return formatSystemError(e, text) + detail(e); });
}

void ErrorReporterWithReason(const std::string& text, const std::string& reason) {
    reportError([&](int) { return tr(text) + ".\n\r" + reason + "\r\n"; });
}

void ErrorHandler(const char* text) {
    ErrorReporter(text);
}

}  // namespace wirak
