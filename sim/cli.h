#pragma once
// The command line of wirak-sim.

#include <string>
#include <vector>

#include "sim/simulator.h"

namespace wirak::sim {

struct CommandLine {
    Options options;
    int port = 0;
    std::string portDirectory;  // empty: the port directory of the program
    Faults faults;
    std::vector<uint8_t> silentUnits;                           // unit numbers
    std::vector<std::pair<uint8_t, uint8_t>> statusErrors;      // unit number, error code
    std::vector<std::pair<uint8_t, FailingPage>> failingPages;  // unit number, page
    std::vector<std::pair<uint8_t, uint32_t>> damagedCells;     // unit number, flash address
    int unplugAfterSeconds = 0;
    int rfc2217Port = -1;  // -1: not offered over the network; 0: a free port
    bool help = false;
};

// Parses argv; false with a message in `error` when the line is not understood.
bool parseCommandLine(int argc, const char* const* argv, CommandLine& out, std::string& error);

// The text of --help: options, line models, faults and the unit's choices.
const char* helpText();

}  // namespace wirak::sim
