/*
 * Builds the extra text shown under a port's open error: first a line saying what was tried, then,
 * where permission was denied, advice on group membership.
 */
#include "link/port_error_detail.h"

#include <cerrno>

#include "link/ERROR.h"
#include "link/INIT.h"
#include "platform/i18n.h"
#include "platform/port_directory.h"
#include "platform/process.h"

namespace wirak {

namespace {

// A port-directory entry is shown with the device it leads to.
std::string withTarget(const std::string& path) {
    const std::string target = linkTarget(path);
    return target.empty() ? path : path + " -> " + target;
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
    // Both conditions must hold: with another error number, or with portsOpenToGroupOnly() false,
    // the text ends after its first line.
    if (portsOpenToGroupOnly() && (errorNumber == EACCES || errorNumber == EPERM))
        line += format(tr("Port mogą otwierać członkowie grupy dialout: sudo adduser %1 dialout, a "
                          "potem ponowne zalogowanie."),
                       loginName()) +
                "\r\n";
    return line;
}

void ErrorReporterForPort(const char* text) {
    // Path and number are copied into the lambda, so it reads nothing from ttyInfo when the
    // reporter passes it the error number.
    const std::string tried = ttyInfo.devicePath;
    const int port = ttyInfo.portNumber;
    ErrorReporterWithDetail(text, [tried, port](int e) { return portErrorDetail(e, tried, port); });
}

}  // namespace wirak
