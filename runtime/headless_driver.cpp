#include "runtime/headless_driver.h"

#include "runtime/text.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace wirak {

namespace {

using Tokens = std::vector<std::string>;

bool isBlank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r';
}

int hexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Splits a command line into words; a word in double quotes may hold spaces and
// the escapes \n \r \t \\ \" and \xHH. A malformed line (an unterminated quote,
// an unknown or short escape, text stuck to a closing quote) is refused whole
// with the reason in `error`: a text taken half would be typed wrong.
Tokens tokenize(const std::string& line, std::string* error) {
    Tokens out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i >= line.size()) break;
        std::string word;
        if (line[i] != '"') {
            while (i < line.size() && !isBlank(line[i])) word += line[i++];
            out.push_back(word);
            continue;
        }
        bool closed = false;
        for (++i; i < line.size(); ++i) {
            if (line[i] == '"') {
                closed = true;
                break;
            }
            if (line[i] != '\\') {
                word += line[i];
                continue;
            }
            const char e = i + 1 < line.size() ? line[++i] : '\0';
            if (e == 'n') {
                word += '\n';
            } else if (e == 'r') {
                word += '\r';
            } else if (e == 't') {
                word += '\t';
            } else if (e == '\\' || e == '"') {
                word += e;
            } else if (e == 'x' && i + 2 < line.size() && hexDigit(line[i + 1]) >= 0 &&
                       hexDigit(line[i + 2]) >= 0) {
                word += static_cast<char>(hexDigit(line[i + 1]) * 16 + hexDigit(line[i + 2]));
                i += 2;
            } else {
                *error = e == 'x' ? "bad escape \\x (two hexadecimal digits)"
                                  : "bad escape \\" + std::string(1, e);
                return out;
            }
        }
        if (!closed) {
            *error = "unterminated quote";
            return out;
        }
        ++i;  // the closing quote
        if (i < line.size() && !isBlank(line[i])) {
            *error = "text after a closing quote";
            return out;
        }
        out.push_back(word);
    }
    return out;
}

// A whole decimal number that fits an int: counts, rows, samples, milliseconds.
bool parseInt(const std::string& s, int* out) {
    if (s.empty()) return false;
    int v = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (error != std::errc() || end != s.data() + s.size()) return false;
    *out = v;
    return true;
}

// A time in milliseconds: 0 or more.
bool parseTime(const std::string& s, int* out) {
    return parseInt(s, out) && *out >= 0;
}

const char* statusText(long long status) {
    switch (status) {
        case kUiBadPanel:
            return "no such panel";
        case kUiBadControl:
            return "no such control";
        case kUiWrongKind:
            return "not for this kind of control";
        case kUiBadArgument:
            return "bad value";
        case kUiRefused:
            return "refused (dimmed, hidden or behind a popup)";
        default:
            return "failed";
    }
}

// The key named in a key command: a name, a number, or one character.
bool parseKey(const std::string& s, int* key) {
    static const std::map<std::string, int> names = {{"enter", kKeyEnter},
                                                     {"escape", kKeyEscape},
                                                     {"tab", kKeyTab},
                                                     {"up", kKeyUp},
                                                     {"down", kKeyDown},
                                                     {"delete", kKeyDelete},
                                                     {"backspace", kKeyBackspace}};
    auto it = names.find(s);
    if (it != names.end()) {
        *key = it->second;
        return true;
    }
    if (s.size() > 2 && (s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0)) {
        const auto [end, error] = std::from_chars(s.data() + 2, s.data() + s.size(), *key, 16);
        return error == std::errc() && end == s.data() + s.size();
    }
    if (s.size() > 1) return parseInt(s, key);
    if (s.empty() || utf8Length(s) != 1) return false;
    // One character: its code point.
    unsigned char lead = static_cast<unsigned char>(s[0]);
    int cp = lead;
    if (s.size() > 1) {
        cp = lead & (s.size() == 2 ? 0x1F : s.size() == 3 ? 0x0F : 0x07);
        for (std::size_t i = 1; i < s.size(); ++i) cp = (cp << 6) | (s[i] & 0x3F);
    }
    *key = cp;
    return true;
}

std::string colourText(int rgb) {
    if (rgb < 0) return "-";
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06X", rgb & 0xFFFFFF);
    return buf;
}

const char* plotKindName(PlotKind kind) {
    switch (kind) {
        case PlotKind::Trace:
            return "trace";
        case PlotKind::Curve:
            return "curve";
        case PlotKind::Point:
            return "point";
        case PlotKind::Line:
            return "line";
        case PlotKind::Text:
            return "text";
    }
    return "?";
}

// A command word longer than this is cut in an error line.
constexpr std::size_t kShownWordChars = 200;

// The command word as an error line shows it: control bytes escaped as in a
// quoted text, and a long word cut after kShownWordChars characters with its
// length in bytes, so that a runaway line never comes back whole.
std::string shownWord(const std::string& word) {
    const bool cut = utf8Length(word) > kShownWordChars;
    const std::string quoted = quoteText(cut ? utf8Truncate(word, kShownWordChars) : word);
    std::string shown = quoted.substr(1, quoted.size() - 2);
    if (cut) shown += "... (" + std::to_string(word.size()) + " bytes)";
    return shown;
}

// One run of the driver: the frontend, the output and the commands.
class Driver {
  public:
    Driver(HeadlessFrontend& fe, const std::function<void(const std::string&)>& print,
           const std::function<bool()>& ended)
        : fe_(fe), rt_(fe.model()), print_(print), ended_(ended) {}

    // Executes one line; false at "quit".
    bool execute(const std::string& line);

  private:
    void error(const Tokens& t, const std::string& reason) {
        print_(t.empty() ? "error: " + reason : "error " + shownWord(t[0]) + ": " + reason);
    }
    void action(const Tokens& t, long long result);
    void settle(long long event);
    void doRead(const Tokens& t);
    void doRows(const Tokens& t);
    void doPlots(const Tokens& t);
    void doPanels();
    void doWait(const Tokens& t);
    void doAnswer(const Tokens& t);
    // Waits until the condition holds or the program ends; true only for the condition.
    bool waitFor(const std::function<bool()>& condition, int timeoutMs);

    HeadlessFrontend& fe_;
    Runtime& rt_;
    const std::function<void(const std::string&)>& print_;
    const std::function<bool()>& ended_;
};

// After an action the driver waits, as an operator would watch the screen,
// until the callback has returned, a popup asks something, a progress dialog
// shows that the program works, or the program has ended.
void Driver::settle(long long event) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!rt_.waitForEvent(event, std::chrono::milliseconds(10))) {
        if (fe_.hasWaitingPopup() || !rt_.progressDialogs().empty() || ended_()) return;
        if (std::chrono::steady_clock::now() > deadline) {
            print_("busy");
            return;
        }
    }
}

void Driver::action(const Tokens& t, long long result) {
    if (result < 0) {
        error(t, statusText(result));
        return;
    }
    if (result > 0) settle(result);
}

// The words each command takes, its own name included.
struct Arity {
    std::string_view command;
    std::size_t least;
    std::size_t most;
};
constexpr Arity kArities[] = {
    {"quit", 1, 1},   {"press", 2, 2},  {"set", 3, 3},    {"pick", 3, 3},       {"click", 2, 3},
    {"dclick", 2, 3}, {"rclick", 2, 3}, {"key", 3, 3},    {"leave", 2, 2},      {"cursor", 4, 4},
    {"close", 2, 2},  {"abort", 1, 1},  {"answer", 2, 3}, {"autoanswer", 2, 2}, {"read", 2, 2},
    {"rows", 2, 2},   {"plots", 2, 2},  {"panels", 1, 1}, {"controls", 1, 1},   {"wait", 2, 4},
};

bool Driver::execute(const std::string& line) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') return true;
    // A line the driver cannot read whole is refused whole: a word dropped or
    // half read would be a different action than the script meant.
    std::string malformed;
    Tokens t = tokenize(line, &malformed);
    if (!malformed.empty()) return error(t, malformed), true;
    const std::string& cmd = t[0];
    const Arity* arity = nullptr;
    for (const Arity& a : kArities)
        if (a.command == cmd) arity = &a;
    if (arity == nullptr) return error(t, "unknown command"), true;
    if (t.size() < arity->least) return error(t, "missing arguments"), true;
    if (t.size() > arity->most)
        return error(t, "too many words (a text with spaces goes in double quotes)"), true;
    int i1 = 0, i2 = 0;
    if (cmd == "quit") return false;
    if (cmd == "press") {
        action(t, fe_.press(t[1]));
    } else if (cmd == "set") {
        action(t, fe_.setText(t[1], t[2]));
    } else if (cmd == "pick") {
        if (!parseInt(t[2], &i1)) return error(t, "bad index"), true;
        action(t, fe_.pick(t[1], i1));
    } else if (cmd == "click" || cmd == "dclick" || cmd == "rclick") {
        if (t.size() > 2 && !parseInt(t[2], &i1)) return error(t, "bad row"), true;
        UiEvent e = cmd == "click"    ? UiEvent::LeftClick
                    : cmd == "dclick" ? UiEvent::LeftDoubleClick
                                      : UiEvent::RightClick;
        action(t, fe_.click(t[1], e, i1));
    } else if (cmd == "key") {
        if (!parseKey(t[2], &i1)) return error(t, "bad key"), true;
        action(t, fe_.key(t[1], i1));
    } else if (cmd == "leave") {
        action(t, fe_.leave(t[1]));
    } else if (cmd == "cursor") {
        if (!parseInt(t[2], &i1) || !parseInt(t[3], &i2)) return error(t, "bad number"), true;
        action(t, fe_.moveCursor(t[1], i1, i2));
    } else if (cmd == "close") {
        action(t, fe_.closePanel(t[1]));
    } else if (cmd == "abort") {
        int status = fe_.abortProgress();
        if (status < 0) error(t, "no progress dialog with an abort button");
    } else if (cmd == "answer") {
        doAnswer(t);
    } else if (cmd == "autoanswer") {
        if (t[1] != "on" && t[1] != "off") return error(t, "on or off"), true;
        fe_.setAutoAnswerMessages(t[1] == "on");
    } else if (cmd == "read") {
        doRead(t);
    } else if (cmd == "rows") {
        doRows(t);
    } else if (cmd == "plots") {
        doPlots(t);
    } else if (cmd == "panels") {
        doPanels();
    } else if (cmd == "controls") {
        std::ostringstream s;
        listControls(s);
        std::string l;
        std::istringstream lines(s.str());
        while (std::getline(lines, l)) print_(l);
    } else if (cmd == "wait") {
        doWait(t);
    }
    return true;
}

void Driver::doAnswer(const Tokens& t) {
    if (t.size() < 2) return error(t, "missing arguments");
    PopupAnswer a;
    const std::string& word = t[1];
    if (word == "ok" || word == "yes" || word == "retry") {
        a.accepted = true;
    } else if (word == "file") {
        if (t.size() < 3) return error(t, "missing file name");
        a.accepted = true;
        a.path = t[2];
    } else if (word != "cancel" && word != "no") {
        return error(t, "answer ok, yes, retry, cancel, no or file PATH");
    }
    if (word != "file" && t.size() > 2)
        return error(t, "too many words (a text with spaces goes in double quotes)");
    fe_.queueAnswer(a);
}

void Driver::doRead(const Tokens& t) {
    if (t.size() < 2) return error(t, "missing arguments");
    const std::string& name = t[1];
    if (name.find('.') == std::string::npos) {
        int panel = rt_.findPanel(name);
        if (panel < 0) return error(t, statusText(panel));
        doPanels();
        std::istringstream lines(fe_.readPanel(name));
        std::string l;
        while (std::getline(lines, l)) print_(l);
        return;
    }
    ControlRef ref = fe_.resolve(name);
    if (!ref.valid()) return error(t, statusText(ref.panel < 0 ? ref.panel : ref.control));
    std::string line = "value " + name + " " + fe_.read(name);
    if (rt_.isDimmed(ref.panel, ref.control)) line += " dimmed";
    if (!rt_.isVisible(ref.panel, ref.control)) line += " hidden";
    if (rt_.isEdited(ref.panel, ref.control)) line += " edited";
    print_(line);
}

void Driver::doRows(const Tokens& t) {
    if (t.size() < 2) return error(t, "missing arguments");
    ControlRef ref = fe_.resolve(t[1]);
    if (!ref.valid()) return error(t, statusText(ref.panel < 0 ? ref.panel : ref.control));
    int count = rt_.listItemCount(ref.panel, ref.control);
    if (count < 0) return error(t, statusText(count));
    for (int i = 0; i < count; ++i) {
        ListRow row = rt_.listRow(ref.panel, ref.control, i);
        print_("row " + std::to_string(i) +
               " value=" + std::to_string(rt_.listItemValue(ref.panel, ref.control, i)) +
               " colour=" + colourText(row.colour) + " " + quoteText(shownText(row.text)));
    }
}

void Driver::doPlots(const Tokens& t) {
    if (t.size() < 2) return error(t, "missing arguments");
    ControlRef ref = fe_.resolve(t[1]);
    if (!ref.valid()) return error(t, statusText(ref.panel < 0 ? ref.panel : ref.control));
    std::optional<GraphState> g = rt_.graphSnapshot(ref.panel, ref.control);
    if (!g) return error(t, statusText(kUiWrongKind));
    for (const auto& p : g->plots) {
        std::string line = "plot " + std::to_string(p->handle) + " " + plotKindName(p->kind) +
                           (p->axis == YAxis::Right ? " axis=right" : " axis=left") +
                           " colour=" + colourText(p->colour) +
                           " points=" + std::to_string(p->x.size());
        if (!p->x.empty())
            line += " first=" + formatNumber(p->x.front(), 3) + "," +
                    formatNumber(p->y.front(), 3) + " last=" + formatNumber(p->x.back(), 3) + "," +
                    formatNumber(p->y.back(), 3);
        if (p->kind == PlotKind::Text) line += " " + quoteText(shownText(p->text));
        print_(line);
    }
}

void Driver::doPanels() {
    for (int handle : rt_.loadedPanels()) {
        PanelSnapshot p = rt_.panelSnapshot(handle);
        print_("panel " + p.name + " " + quoteText(shownText(p.title)) +
               (p.visible ? " shown" : " hidden") + (p.modal ? " modal" : ""));
    }
}

// A value matches when it is the whole reading or one word of it: "1", "rows=3".
static bool matchesReading(const std::string& reading, const std::string& value) {
    if (reading == value) return true;
    std::string malformed;
    for (const std::string& word : tokenize(reading, &malformed))
        if (word == value) return true;
    return false;
}

bool Driver::waitFor(const std::function<bool()>& condition, int timeoutMs) {
    bool met = false;
    fe_.waitUntil([&] { return (met = condition()) || ended_(); },
                  std::chrono::milliseconds(timeoutMs));
    return met;
}

// Waits end early when the program ends: there is nothing left to wait for, and
// its end ("exit N") has been told.
void Driver::doWait(const Tokens& t) {
    int timeout = 10000;
    if (t[1] == "idle" || t[1] == "popup") {
        if (t.size() > 3) return error(t, "too many words");
        if (t.size() > 2 && !parseTime(t[2], &timeout)) return error(t, "bad time-out");
        bool ok = t[1] == "idle"
                      ? waitFor([&] { return fe_.waitIdle(std::chrono::milliseconds(0)); }, timeout)
                      : waitFor([&] { return fe_.hasWaitingPopup(); }, timeout);
        if (!ok && !ended_()) error(t, "time-out");
        return;
    }
    if (t.size() == 2) {
        // A control's name has a dot: its value is missing. Anything else is a time.
        if (t[1].find('.') != std::string::npos) return error(t, "missing arguments");
        int ms = 0;
        if (!parseTime(t[1], &ms)) return error(t, "bad time (0 to 2147483647 ms)");
        waitFor([] { return false; }, ms);
        return;
    }
    if (t.size() > 3 && !parseTime(t[3], &timeout)) return error(t, "bad time-out");
    if (!fe_.resolve(t[1]).valid()) return error(t, "no such control");
    const std::string& name = t[1];
    const std::string& value = t[2];
    if (!waitFor([&] { return matchesReading(fe_.read(name), value); }, timeout) && !ended_())
        error(t, "time-out, " + name + " reads " + fe_.read(name));
}

}  // namespace

void runHeadlessDriver(std::istream& in, HeadlessFrontend& frontend,
                       const std::function<void(const std::string&)>& print,
                       const std::function<bool()>& ended) {
    Driver driver(frontend, print, ended);
    std::string line;
    while (!ended() && std::getline(in, line))
        if (!driver.execute(line)) break;
}

int runHeadless(std::istream& in, std::ostream& out, const std::function<int()>& uiMain,
                const GraphImageWriter& pictures) {
    std::mutex outMutex;  // guards `out`; lines come from the driver and from popup threads
    auto print = [&](const std::string& line) {
        std::lock_guard lock(outMutex);
        out << line << '\n';
        out.flush();
    };
    HeadlessFrontend frontend(runtime());
    frontend.setReporter(print);
    frontend.setGraphImageWriter(pictures);
    runtime().setFrontend(&frontend);
    std::atomic<bool> ended{false};  // set by the user-interface thread when the program ends
    int result = 0;
    std::thread uiThread([&] {
        runtime().adoptUiThread();
        result = uiMain();
        print("exit " + std::to_string(result));
        ended = true;
    });
    // The operator starts once the program is up: its loop waits for input, or
    // its start-up asks something, or it has already ended.
    while (!ended && !frontend.hasWaitingPopup() &&
           !runtime().waitUntilIdle(std::chrono::milliseconds(20))) {
    }
    runHeadlessDriver(in, frontend, print, [&] { return ended.load(); });
    // The end of input ends the program as its own exit does (the exit handler);
    // popups still waiting, and those the exit asks, are answered as cancelled.
    if (!ended) runtime().requestExit();
    frontend.shutdown();
    uiThread.join();
    runtime().setFrontend(nullptr);
    return result;
}

void listControls(std::ostream& out) {
    for (const PanelDef& panel : runtime().registeredPanels()) {
        out << "panel " << panel.name << " " << quoteText(shownText(panel.title)) << "\n";
        for (const ControlDef& c : panel.controls)
            out << panel.name << "." << c.name << " " << controlKindName(c.kind) << " "
                << quoteText(shownText(c.label)) << "\n";
    }
}

}  // namespace wirak
