#pragma once
// The program's error reporter for system failures: the system error number,
// the program's own text and the system's text in one box.

#include <functional>
#include <string>

namespace wirak {

// Where the reporter's boxes go. The user-interface run-time installs a sink that
// shows an OK box with the given caption; tests install a recording one. Without
// a sink the text goes to standard error. Called on whatever thread reports.
using ErrorMessageSink = std::function<void(const std::string& caption, const std::string& text)>;
void setErrorMessageSink(ErrorMessageSink sink);

// Shows "Error %d: %s.\n\r%s\r\n" with errno, the text and strerror(errno) while
// the port record's display-errors flag is true. The program goes on afterwards.
void ErrorReporter(const char* text);

// The reporter's box for a failure that has no system error number, with the
// reason from elsewhere (the name resolver's text): "%s.\n\r%s\r\n".
void ErrorReporterWithReason(const std::string& text, const std::string& reason);

// As ErrorReporter, with the lines `detail` gives for the error number after the
// system's text.
void ErrorReporterWithDetail(const char* text, const std::function<std::string(int)>& detail);

// Forwards to ErrorReporter.
void ErrorHandler(const char* text);

// The caption the reporter's box has: the system's default caption for a box
// without one.
inline constexpr const char* kErrorReporterCaption = "Error";

// Formats the reporter's text for an error number (exposed for tests).
std::string formatSystemError(int errorNumber, const char* text);

// Whether the reporter shows its boxes (the port record's display-errors flag).
void setDisplayErrors(bool on);

// Where the link's own boxes go: the system-modal "Błąd" boxes (error icon, OK)
// and the message that refuses an open ("Błąd RS232"). Unlike the reporter's
// boxes they are shown whatever the display-errors flag says. The
// user-interface run-time installs a sink (it tells the two apart by the
// caption); tests install a recording one. Without a sink the text goes to
// standard error. Called on whatever thread shows the box.
using LinkBoxSink = std::function<void(const std::string& caption, const std::string& text)>;
void setLinkBoxSink(LinkBoxSink sink);
void showLinkBox(const std::string& caption, const std::string& text);

}  // namespace wirak
