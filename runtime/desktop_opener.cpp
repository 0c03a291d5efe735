#include "runtime/desktop_opener.h"

#include "runtime/frontend.h"
#include "runtime/runtime.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace wirak {

int launchDetached(const std::vector<std::string>& argv,
                   const std::function<void(int status)>& exited) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // posix_spawnp is fork and exec done safely for a process with threads. The
    // program keeps its exit signals blocked for the thread that watches them;
    // the opener starts with none blocked, or it could not be ended.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return -1;
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int status = posix_spawnp(&pid, args[0], nullptr, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (status != 0) return -1;
    // The program does not wait for the opener; a thread of its own collects the
    // child's exit so that no zombie stays behind.
    std::thread([pid, exited] {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && exited) exited(status);
    }).detach();
    return static_cast<int>(pid);
}

namespace {

// The opener's failure goes to standard error, which the operator of a desktop
// program never sees: the program says it, with the file's path.
void tellOpenerFailed(const std::string& path) {
    runtime().messagePopup("Błąd", "Nie można otworzyć pliku:\n" + path +
                                       "\nSystem nie ma programu, który otwiera taki plik.");
}

}  // namespace

int launchDesktopOpener(const std::string& path) {
    // xdg-open ends with a status other than 0 when nothing on the desktop
    // opens the file (or the file is gone); it is told when the opener ends.
    const int pid = launchDetached({"xdg-open", path}, [path](int status) {
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0) tellOpenerFailed(path);
    });
    if (pid > 0) return 0;
    tellOpenerFailed(path);  // no opener at all
    return -1;
}

int UiFrontend::openWithDesktop(const std::string& path) {
    return launchDesktopOpener(path);
}

int UiFrontend::saveGraphImage(int, const std::vector<int>&, const std::string&) {
    return kUiRefused;
}

void UiFrontend::progressDialogChanged(int, const ProgressState&) {}

void UiFrontend::exitRequested() {}

}  // namespace wirak
