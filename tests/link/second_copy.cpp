// A second copy of the program for the serial-port tests: it opens and closes
// one port when told to on standard input and says what it got on standard
// output, one line per command:
//   open   ->  "open <1|0> <instance> <queue mutex> <half-duplex mutex>"
//   close  ->  "closed <1|0>"
//   errors ->  "errors" and the reporter's messages since the last look, each as
//              " CAPTION: TEXT", its line breaks and backslashes escaped with a
//              backslash (n for a line feed, r for a carriage return)
//   quit   ->  ends at once, leaving whatever is open
// It closes its port and ends at the end of its input.
//
//   link_second_copy PORT [UID GID]
// With UID and GID it becomes that user first (the tests' user who is not root).
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

#include "link/ERROR.h"
#include "link/INIT.h"

using namespace wirak;

namespace {

std::mutex reportedMutex;  // guards reported; the link's threads report into it
std::string reported;

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

bool becomeUser(uid_t uid, gid_t gid) {
    if (::getuid() == uid) return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) return 2;
    const int port = std::atoi(argv[1]);
    if (argc == 4 && !becomeUser(static_cast<uid_t>(std::atol(argv[2])),
                                 static_cast<gid_t>(std::atol(argv[3])))) {
        std::perror("link_second_copy: cannot become the user");
        return 3;
    }
    setErrorMessageSink([](const std::string& caption, const std::string& text) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        std::lock_guard lock(reportedMutex);
        reported += " " + caption + ": " + escaped(text);
    });
    std::string command;
    while (std::getline(std::cin, command)) {
        if (command == "open") {
            const bool ok = OpenCommPort(port);
            std::cout << "open " << ok << ' ' << instanceNumber() << ' ' << queueMutex().name()
                      << ' ' << halfDuplexMutex().name() << std::endl;
        } else if (command == "close") {
            std::cout << "closed " << CloseCommPort() << std::endl;
        } else if (command == "errors") {
            std::lock_guard lock(reportedMutex);
            std::cout << "errors" << reported << std::endl;
            reported.clear();
        } else if (command == "quit") {
            return 0;
        }
    }
    CloseCommPort();
    return 0;
}
