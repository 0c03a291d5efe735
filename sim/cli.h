#pragma once
// The command line of wirak-sim.

#include <string>
#include <vector>

#include "sim/simulator.h"

namespace wirak::sim {

// An order to the units from outside, as a trainer gives it: a --unit choice or
// a line of the simulator's standard input.
struct UnitOrder {
    enum class Kind { mode, switchState, trip };
    Kind kind = Kind::mode;
    uint8_t number = 0;                                // the units with this number
    bool local = false;                                // mode: local or remote control
    SwitchPosition position = SwitchPosition::closed;  // switch: open or closed
};

struct CommandLine {
    Options options;
    int port = 0;
    std::string portDirectory;  // empty: the port directory of the program
    Faults faults;
    std::vector<uint8_t> silentUnits;                           // unit numbers
    std::vector<std::pair<uint8_t, uint8_t>> statusErrors;      // unit number, error code
    std::vector<std::pair<uint8_t, FailingPage>> failingPages;  // unit number, page
    std::vector<std::pair<uint8_t, uint32_t>> damagedCells;     // unit number, flash address
    std::vector<UnitOrder> unitOrders;  // --unit ...:mode=...:switch=..., in the order given
    int unplugAfterSeconds = 0;
    int rfc2217Port = -1;  // -1: not offered over the network; 0: a free port
    bool help = false;
    bool version = false;
};

// Parses argv; false with a message in `error` when the line is not understood.
bool parseCommandLine(int argc, const char* const* argv, CommandLine& out, std::string& error);

// One line of standard input: "mode N local|remote", "switch N open|closed" or
// "trip N". False with a message in `error` when the line is not understood.
bool parseUnitOrder(const std::string& line, UnitOrder& out, std::string& error);

// Carries the order out on every unit of the line (options.units) that answers
// to its number now (a trip is an
// overcurrent trip: its events, a criteria entry and the switch opened). False
// when no unit has that number.
bool applyUnitOrder(Simulator& sim, const Options& options, const UnitOrder& order);

// The text of --help: options, line models, faults and the unit's choices.
const char* helpText();

}  // namespace wirak::sim
