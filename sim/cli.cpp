#include "sim/cli.h"

#include <charconv>

namespace wirak::sim {

namespace {

bool toNumber(const std::string& text, long lo, long hi, long& out) {
    if (text.empty()) return false;
    int base = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 16 : 10;
    const char* first = text.data() + (base == 16 ? 2 : 0);
    auto [end, ec] = std::from_chars(first, text.data() + text.size(), out, base);
    return ec == std::errc() && end == text.data() + text.size() && out >= lo && out <= hi;
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

bool toMode(const std::string& word, bool& local) {
    if (word != "local" && word != "remote") return false;
    local = word == "local";
    return true;
}

bool toPosition(const std::string& word, SwitchPosition& position) {
    if (word != "open" && word != "closed") return false;
    position = word == "open" ? SwitchPosition::open : SwitchPosition::closed;
    return true;
}

// NUMBER[:variant=V][:silent-after=N][:mode=local|remote][:switch=open|closed][:name=NAME]; the
// mode and the switch become orders carried out before the line starts.
bool parseUnit(const std::string& text, UnitSpec& unit, std::vector<UnitOrder>& orders,
               std::string& error) {
    auto parts = split(text, ':');
    long v;
    if (!toNumber(parts[0], 0, 255, v)) {
        error = "--unit: the unit number must be 0-255: " + text;
        return false;
    }
    unit.number = static_cast<uint8_t>(v);
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        UnitOrder order{.number = unit.number};
        if (p.rfind("variant=", 0) == 0 && toNumber(p.substr(8), 1, 4, v)) {
            unit.variant = static_cast<int>(v);
        } else if (p.rfind("silent-after=", 0) == 0 && toNumber(p.substr(13), 0, 1000000, v)) {
            unit.silentAfter = static_cast<int>(v);
        } else if (p.rfind("mode=", 0) == 0 && toMode(p.substr(5), order.local)) {
            order.kind = UnitOrder::Kind::mode;
            orders.push_back(order);
        } else if (p.rfind("switch=", 0) == 0 && toPosition(p.substr(7), order.position)) {
            order.kind = UnitOrder::Kind::switchState;
            orders.push_back(order);
        } else if (p.rfind("name=", 0) == 0) {
            // The rest of the text is the name, colons included.
            std::string name = text.substr(text.find("name=") + 5);
            unit.name = toWindows1250(name);
            if (unit.name.size() > 10) unit.name.resize(10);
            break;
        } else {
            error = "--unit: not understood: " + p +
                    " (variant=1-4, silent-after=N, mode=local|remote, switch=open|closed or "
                    "name=TEXT)";
            return false;
        }
    }
    return true;
}

}  // namespace

bool parseCommandLine(int argc, const char* const* argv, CommandLine& out, std::string& error) {
    bool unitsGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        auto number = [&](long lo, long hi, long& n) {
            std::string v;
            if (!value(v)) return false;
            if (!toNumber(v, lo, hi, n)) {
                error = arg + ": expected a number from " + std::to_string(lo) + " to " +
                        std::to_string(hi) + ", got " + v;
                return false;
            }
            return true;
        };
        auto count = [&](unsigned& field) {
            long n;
            if (!number(0, 1000000, n)) return false;
            field = static_cast<unsigned>(n);
            return true;
        };
        long n;
        std::string v;
        if (arg == "--help" || arg == "-h") {
            out.help = true;
        } else if (arg == "--version") {
            out.version = true;
        } else if (arg == "--port") {
            if (!number(1, 9999, n)) return false;
            out.port = static_cast<int>(n);
        } else if (arg == "--port-dir") {
            if (!value(out.portDirectory)) return false;
        } else if (arg == "--unit") {
            if (!value(v)) return false;
            UnitSpec unit;
            if (!parseUnit(v, unit, out.unitOrders, error)) return false;
            if (!unitsGiven) out.options.units.clear();
            unitsGiven = true;
            out.options.units.push_back(unit);
        } else if (arg == "--line") {
            if (!value(v)) return false;
            if (v == "radio") {
                out.options.line = LineKind::radio;
            } else if (v == "rs485") {
                out.options.line = LineKind::rs485;
            } else {
                error = "--line: radio or rs485, got " + v;
                return false;
            }
        } else if (arg == "--turnaround") {
            if (!number(0, 10000, n)) return false;
            out.options.turnaround = std::chrono::milliseconds(n);
        } else if (arg == "--air-time") {
            out.options.answerAirTime = true;
        } else if (arg == "--noise-rate") {
            if (!number(0, 100, n)) return false;
            out.options.radio.noiseBytesPerMs = static_cast<double>(n);
        } else if (arg == "--noise-window") {
            if (!number(0, 10000, n)) return false;
            out.options.radio.noiseWindow = std::chrono::milliseconds(n);
        } else if (arg == "--conflict-holdoff") {
            if (!number(0, 3600, n)) return false;
            out.options.conflictHoldoff = std::chrono::seconds(n);
        } else if (arg == "--restart-deaf") {
            if (!number(0, 60000, n)) return false;
            out.options.restartDeaf = std::chrono::milliseconds(n);
        } else if (arg == "--strict") {
            out.options.strictLoader = true;
        } else if (arg == "--incident-every") {
            if (!number(0, 86400, n)) return false;
            out.options.incidentEvery = std::chrono::seconds(n);
        } else if (arg == "--seed") {
            if (!number(0, 0x7FFFFFFF, n)) return false;
            out.options.seed = static_cast<uint32_t>(n);
        } else if (arg == "--trace") {
            out.options.trace = stderr;
        } else if (arg == "--drop-every") {
            if (!count(out.faults.dropEvery)) return false;
        } else if (arg == "--drop-next") {
            if (!count(out.faults.dropNext)) return false;
        } else if (arg == "--late-every") {
            if (!count(out.faults.lateEvery)) return false;
        } else if (arg == "--late-by") {
            if (!number(0, 60000, n)) return false;
            out.faults.lateBy = std::chrono::milliseconds(n);
        } else if (arg == "--bad-crc-every") {
            if (!count(out.faults.badCrcEvery)) return false;
        } else if (arg == "--wrong-code-every") {
            if (!count(out.faults.wrongCodeEvery)) return false;
        } else if (arg == "--noise-every") {
            if (!count(out.faults.noiseEvery)) return false;
        } else if (arg == "--foreign-every") {
            if (!count(out.faults.foreignEvery)) return false;
        } else if (arg == "--silent") {
            if (!number(0, 255, n)) return false;
            out.silentUnits.push_back(static_cast<uint8_t>(n));
        } else if (arg == "--status-error") {
            if (!value(v)) return false;
            auto parts = split(v, ':');
            long unit, code;
            if (parts.size() != 2 || !toNumber(parts[0], 0, 255, unit) ||
                !toNumber(parts[1], 1, 255, code)) {
                error = "--status-error: NUMBER:CODE, got " + v;
                return false;
            }
            out.statusErrors.emplace_back(static_cast<uint8_t>(unit), static_cast<uint8_t>(code));
        } else if (arg == "--flash-fail-page") {
            if (!value(v)) return false;
            auto parts = split(v, ':');
            long unit, address;
            bool ok = (parts.size() == 2 || (parts.size() == 3 && parts[2] == "corrupt")) &&
                      toNumber(parts[0], 0, 255, unit) &&
                      toNumber(parts[1], 0, 0xFFFFFFFF, address);
            if (!ok) {
                error = "--flash-fail-page: NUMBER:ADDRESS[:corrupt], got " + v;
                return false;
            }
            FailingPage page{static_cast<uint32_t>(address) & ~(kFlashPage - 1), parts.size() == 3};
            out.failingPages.emplace_back(static_cast<uint8_t>(unit), page);
        } else if (arg == "--flash-damage") {
            if (!value(v)) return false;
            auto parts = split(v, ':');
            long unit, address;
            if (parts.size() != 2 || !toNumber(parts[0], 0, 255, unit) ||
                !toNumber(parts[1], 0, 0xFFFFFFFF, address)) {
                error = "--flash-damage: NUMBER:ADDRESS, got " + v;
                return false;
            }
            out.damagedCells.emplace_back(static_cast<uint8_t>(unit),
                                          static_cast<uint32_t>(address));
        } else if (arg == "--rfc2217") {
            if (!number(0, 65535, n)) return false;
            out.rfc2217Port = static_cast<int>(n);
        } else if (arg == "--unplug-after") {
            if (!number(1, 86400, n)) return false;
            out.unplugAfterSeconds = static_cast<int>(n);
        } else {
            error = "unknown option " + arg + " (see --help)";
            return false;
        }
    }
    if (!out.help && !out.version && out.port == 0) {
        error = "--port N is needed (see --help)";
        return false;
    }
    return true;
}

bool parseUnitOrder(const std::string& line, UnitOrder& out, std::string& error) {
    std::vector<std::string> words;
    for (const std::string& w : split(line, ' '))
        if (!w.empty()) words.push_back(w);
    auto unitNumber = [&](size_t wordCount) {
        long n;
        if (words.size() != wordCount || !toNumber(words[1], 0, 255, n)) return false;
        out.number = static_cast<uint8_t>(n);
        return true;
    };
    const std::string command = words.empty() ? std::string() : words[0];
    bool understood = false;
    if (command == "mode") {
        out.kind = UnitOrder::Kind::mode;
        understood = unitNumber(3) && toMode(words[2], out.local);
    } else if (command == "switch") {
        out.kind = UnitOrder::Kind::switchState;
        understood = unitNumber(3) && toPosition(words[2], out.position);
    } else if (command == "trip") {
        out.kind = UnitOrder::Kind::trip;
        understood = unitNumber(2);
    }
    if (!understood)
        error =
            "not understood: \"" + line + "\" (mode N local|remote, switch N open|closed, trip N)";
    return understood;
}

bool applyUnitOrder(Simulator& sim, const Options& options, const UnitOrder& order) {
    bool found = false;
    for (size_t i = 0; i < options.units.size(); ++i) {
        // The number the unit answers to now (a service write may have changed it).
        if (sim.withUnit(i, [](UnitState& u) { return u.number; }) != order.number) continue;
        found = true;
        switch (order.kind) {
            case UnitOrder::Kind::mode:
                sim.withUnit(i, [&](UnitState& u) { u.guards.localMode = order.local; });
                break;
            case UnitOrder::Kind::switchState:
                sim.withUnit(i, [&](UnitState& u) { u.switchPosition = order.position; });
                break;
            case UnitOrder::Kind::trip:
                sim.incident(i, IncidentKind::overcurrentTrip);
                break;
        }
    }
    return found;
}

const char* helpText() {
    return R"(wirak-sim: simulated Wirak units behind a pseudo-terminal.

Usage: wirak-sim --port N [--unit NUMBER[:variant=V][:silent-after=N][:mode=M][:switch=S]
                                [:name=NAME] ...]
                 [--line radio|rs485] [fault options] [--trace]

It creates a pseudo-terminal, links it as comN in the port directory
($WIRAK_PORT_DIR, else $XDG_CONFIG_HOME/wirak/ports), prints where it is and answers
the program's requests until SIGINT or SIGTERM, when it removes its link.
SIGUSR1 pulls the converter out (the pty is closed) and plugs it in again.

Line and units:
  --port N                  the port number of the link comN (required)
  --port-dir DIR            put the link in DIR instead of the port directory
  --unit NUMBER[:variant=V][:silent-after=N][:mode=local|remote][:switch=open|closed]
       [:name=NAME]         a unit on the line (repeat for several; default one
                            unit 1, variant 4, name "Wirak"). NAME is UTF-8 and is
                            stored as at most 10 Windows-1250 bytes and comes last.
                            silent-after: the unit gives N answers, then falls
                            silent for good (a reading cut off half way).
                            mode: the unit's control (default remote; in local
                            control it refuses switch orders); switch: its switch
                            position (default closed). Two units with one NUMBER
                            answer together and garble each other.
  --line rs485|radio        rs485 (default): a clean bus, silence when nobody answers.
                            radio: the squelch opens after each request and fills
                            the reply window with background noise; an answering
                            unit captures the channel, so the program hears only
                            a few bytes besides the answer. The program's own
                            carrier is taken to stay up for 1.5 times a request's
                            time on the air and 8 ms more; the squelch opens and
                            the turnaround starts when it drops.
  --turnaround MS           from a request's last byte (radio: from the program's
                            carrier dropping) to the answer (default 3)
  --air-time                an answer's last byte comes its time on the air
                            (11-bit characters at 19200 baud) after the
                            turnaround, as on a real line; without, the whole
                            answer comes at once
  --noise-rate N            radio noise in bytes per ms (default 1)
  --noise-window MS         how long the squelch hisses after a request (default 500)
  --conflict-holdoff S      silence of the units told off by command 0x10 (default 60)
  --restart-deaf MS         how long a unit hears nothing after a restart order
                            (default 150)
  --strict                  the units answer only what a request carries: an empty
                            EnterBOOT gets an empty echo, not the last full one's
  --incident-every S        every S seconds a fault on a line whose switch is
                            closed: events, a criteria entry with its record, and
                            for a trip the open switch (default 0: never)
  --seed N                  seed of the noise and the live values (default 1)
  --trace                   log every frame both ways with a time stamp (stderr)
  --rfc2217 PORT            offer the line over the network as well, as a device
                            server does (RFC 2217, Telnet Com Port Control) on
                            127.0.0.1:PORT (0: a free port), one client at a time:
                            the program opens it as rfc2217://127.0.0.1:PORT; its
                            line settings, RTS and DTR switches and purges are
                            answered and shown in the trace

Faults ("every k-th" counts the answers put on the line):
  --drop-every K            every k-th answer is lost
  --drop-next N             the next n answers are lost
  --late-every K            every k-th answer is late ...
  --late-by MS              ... by this much (default 600)
  --bad-crc-every K         every k-th answer carries a corrupted CRC
  --wrong-code-every K      every k-th answer carries a wrong code (code xor 0x40)
  --noise-every K           every k-th answer drowns in a noise burst after its header
  --foreign-every K         every k-th answer comes from the neighbouring number
                            (address xor 1), as if a foreign unit answered
  --silent NUMBER           the unit answers nothing at all
  --status-error NUMBER:CODE  the unit's next status reply carries error CODE
                            (repeat to queue several; each is reported once)
  --flash-fail-page NUMBER:ADDRESS[:corrupt]
                            writes to that 128-byte page are refused (status 0); with
                            :corrupt they are confirmed but one byte is stored wrong,
                            which the page compare and the region check then find
  --flash-damage NUMBER:ADDRESS
                            a failing cell: the flash byte at ADDRESS has changed on
                            its own, which the page compare and the region check find
  --unplug-after S          pull the converter out after S seconds

Other options:
  --version                 the name, version and licence, then exit
  -h, --help                this text, then exit

Standard input (one order a line, for a trainer; each is answered on stdout):
  mode N local|remote       the units with number N go into local or remote control
  switch N open|closed      their switch is put open or closed by hand
  trip N                    they live through an overcurrent trip now: its events,
                            a criteria entry with its record and the switch opened

What the unit does where the protocol leaves it open:
  0x12 (search probe)       keys its transmitter and sends its wake-up preamble
                            twice (14 bytes), which is not a frame: the search only
                            counts the bytes it hears.
  0x10 (address conflict)   no answer; all units at the number but the first fall
                            silent for --conflict-holdoff seconds.
  0x16 (RS485 orders)       carries out the orders (bank orders hold the bank until
                            an orders byte without one; open/close as a switch
                            order) and answers with its status reply (code 0x0e).
  EnterBOOT (100) empty     answered with the echo of the last full EnterBOOT (the
                            loader still holds it), or with 192 zero bytes; with
                            --strict with an empty echo.
  0x07 without a slot       the entry of the last slot asked for.
  0x0c without slot/index   the next block of the record being transferred.
  0x06 without an index     the record of the last index asked for.
  0x01 without a bank       the active bank (as the search asks for it).
  0x69 without a payload    halves the last region and checks its first half; the
                            half that holds the fault is kept for the next step
                            (the second half when the first is intact).
  0x0d index 0 or >= 160    captures a new sweep; an index past 176 or none: status 1.
  Unknown codes and payloads too short for their command are answered with 0xC9.
  Bad CRCs, broken-off frames and frames for other numbers get no answer.
  Page writes are taken only by the loader. A restart (0x68) after an EnterBOOT
  enters it; so does a restart while the loader runs and has heard neither an
  EnterBOOT nor a page write since it started (the copies of a restart the
  program repeats over the radio leave it where it is). Once it has been spoken
  to, the first page write uses up the boot request and the next restart starts
  the firmware, which records event 100. A loader that hears none of its own
  commands for a minute starts the firmware by itself. The loader answers only the loader
  commands and the status request, and never writes 0xC04000-0xC043FF.
  A restart makes the unit deaf for 150 ms (--restart-deaf). Status reply: error code, the event
  ring's write position, flags (bit 0 closed, 1 open, 2 wrong, 3 local, 4 tripped,
  5 bank 2 active, 6 bank held by RS485 orders). Errors 102 (bad bank in a settings
  write) and 113 (active bank refused) are reported by the next status reply.

Environment:
  WIRAK_PORT_DIR            the port directory the link is made in
  XDG_CONFIG_HOME           without it, the port directory is <dir>/wirak/ports
                            (else ~/.config/wirak/ports, or that old folder when
                            only it exists)

Files: the link comN in the port directory (made at start, removed at the end);
--trace writes to standard error.

Exit status: 0 after SIGINT or SIGTERM, 1 when the pseudo-terminal or its link
cannot be made, 2 when the command line is not understood.
)";
}

}  // namespace wirak::sim
