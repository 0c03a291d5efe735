// A second copy of the program for the serial-port tests: it opens and closes
// one port when told to on standard input and says what it got on standard
// output, one line per command:
//   open   ->  "open <1|0> <instance> <queue mutex> <half-duplex mutex>"
//   close  ->  "closed <1|0>"
//   quit   ->  ends at once, leaving whatever is open
// It closes its port and ends at the end of its input.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "link/ERROR.h"
#include "link/INIT.h"

using namespace wirak;

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const int port = std::atoi(argv[1]);
    setErrorMessageSink([](const std::string& caption, const std::string& text) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    });
    std::string command;
    while (std::getline(std::cin, command)) {
        if (command == "open") {
            const bool ok = OpenCommPort(port);
            std::cout << "open " << ok << ' ' << instanceNumber() << ' ' << queueMutex().name()
                      << ' ' << halfDuplexMutex().name() << std::endl;
        } else if (command == "close") {
            std::cout << "closed " << CloseCommPort() << std::endl;
        } else if (command == "quit") {
            return 0;
        }
    }
    CloseCommPort();
    return 0;
}
