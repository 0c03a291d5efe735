#include "runtime/desktop_opener.h"

#include "platform/i18n.h"
#include "runtime/frontend.h"
#include "runtime/runtime.h"

#include "platform/process.h"

namespace wirak {

namespace {

// The opener's failure goes to standard error, which the operator of a desktop
// program never sees: the program says it, with the file's path.
void tellOpenerFailed(const std::string& path) {
    runtime().messagePopup(
        N_("Błąd"),
        format(
            tr("Nie można otworzyć pliku:\n%1\nSystem nie ma programu, który otwiera taki plik."),
            path));
}

}  // namespace

int launchDesktopOpener(const std::string& path) {
    // An opener that ends saying nothing opens the file is told when it ends.
    if (openWithDesktop(path, [path] { tellOpenerFailed(path); })) return 0;
    tellOpenerFailed(path);  // no opener at all
    return -1;
}

int UiFrontend::openWithDesktop(const std::string& path) {
    return launchDesktopOpener(path);
}

int UiFrontend::saveGraphImage(int, const std::vector<int>&, const std::string&) {
    return kUiRefused;
}

int UiFrontend::printTextDocument(const std::string& text, const TextPrintRequest& request) {
    return printText(text, request.title);
}

void UiFrontend::progressDialogChanged(int, const ProgressState&) {}

void UiFrontend::exitRequested() {}

}  // namespace wirak
