#include "link/port_error_detail.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>

#include "link/ERROR.h"
#include "link/INIT.h"
#include "platform/i18n.h"
#include "platform/port_directory.h"

namespace wirak {

namespace {

std::string userName() {
    if (const passwd* pw = ::getpwuid(::geteuid())) return pw->pw_name;
    return "$USER";
}

// A port-directory entry is shown with the device it leads to.
std::string withTarget(const std::string& path) {
    char target[512];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 ? path + " -> " + std::string(target, static_cast<size_t>(n)) : path;
}

}  // namespace

std::string portErrorDetail(int errorNumber, const std::string& tried, int portNumber) {
    std::string line;
    if (tried.rfind("rfc2217://", 0) == 0)
        line = format(tr("Adres: %1"), tried) + "\r\n";
    else if (tried.empty())
        line = format(tr("Urządzenie: brak (port %1 nie ma wpisu com%1 w %2)"), portNumber,
                      portDirectory()) +
               "\r\n";
    else
        line = format(tr("Urządzenie: %1"), withTarget(tried)) + "\r\n";
    if (errorNumber == EACCES || errorNumber == EPERM)
        line += format(tr("Port mogą otwierać członkowie grupy dialout: sudo adduser %1 dialout, a "
                          "potem ponowne zalogowanie."),
                       userName()) +
                "\r\n";
    return line;
}

void ErrorReporterForPort(const char* text) {
    const std::string tried = ttyInfo.devicePath;
    const int port = ttyInfo.portNumber;
    ErrorReporterWithDetail(text, [tried, port](int e) { return portErrorDetail(e, tried, port); });
}

}  // namespace wirak
