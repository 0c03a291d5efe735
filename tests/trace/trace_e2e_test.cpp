// The link trace against a simulated unit: the trace file of a connection, a
// settings read, an answer failing its CRC and a loss of link, read line by line;
// the trace panel live, held, filtered by code and saved.

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "engine/codes.h"
#include "link/trace_tap.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/hex.h"
#include "trace/link_trace.h"
#include "trace/trace_feature.h"
#include "ui/trace_panel.h"

using namespace wirak;
using namespace wirak::test;

namespace {

// A line split into its fields.
struct Line {
    std::string text;
    std::string kind;  // TX, RX, EV
    int unit = -1, code = -1, length = -1;
    bool crcOk = false;
    Bytes bytes;
    std::string event;  // the text after "EV "
};

const std::regex kTime(R"(^\d\d:\d\d:\d\d\.\d\d\d )");
const std::regex kFrame(
    R"(^\d\d:\d\d:\d\d\.\d\d\d (TX|RX) unit +(\d+) code 0x([0-9a-f]{2}) len +(\d+) crc (ok |BAD)((?: [0-9a-f]{2})+)$)");
const std::regex kEvent(R"(^\d\d:\d\d:\d\d\.\d\d\d EV (.+)$)");

Line parse(const std::string& text) {
    Line l;
    l.text = text;
    std::smatch m;
    if (std::regex_match(text, m, kFrame)) {
        l.kind = m[1];
        l.unit = std::stoi(m[2]);
        l.code = std::stoi(m[3], nullptr, 16);
        l.length = std::stoi(m[4]);
        l.crcOk = m[5] == "ok ";
        l.bytes = hex(m[6]);
    } else if (std::regex_match(text, m, kEvent)) {
        l.kind = "EV";
        l.event = m[1];
    }
    return l;
}

std::vector<Line> readTrace(const std::string& path) {
    std::ifstream in(path);
    std::vector<Line> lines;
    for (std::string s; std::getline(in, s);) lines.push_back(parse(s));
    return lines;
}

// The frame as it went over the line, from the type byte on: its CRC over length
// to payload, most significant byte first, computed with zlib.
Bytes requestFrame(uint8_t unit, uint8_t code, const Bytes& payload) {
    Bytes body{static_cast<uint8_t>(payload.size() + 1), unit, code};
    body.insert(body.end(), payload.begin(), payload.end());
    const uint32_t crc = zlibCrc(body.data(), body.size());
    Bytes out{0x02};
    out.insert(out.end(), body.begin(), body.end());
    for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<uint8_t>(crc >> shift));
    return out;
}

// A received frame whose bytes hold together: type 0x03, its length, and a CRC
// that zlib agrees with.
void expectWholeAnswer(const Line& l, uint8_t unit, uint8_t code) {
    SCOPED_TRACE(l.text);
    EXPECT_EQ(l.kind, "RX");
    EXPECT_EQ(l.unit, unit);
    EXPECT_EQ(l.code, code);
    EXPECT_TRUE(l.crcOk);
    ASSERT_EQ(l.bytes.size(), 3u + l.length + 4u);
    EXPECT_EQ(l.bytes[0], 0x03);
    EXPECT_EQ(l.bytes[1], l.length);
    EXPECT_EQ(l.bytes[2], unit);
    EXPECT_EQ(l.bytes[3], code);
    const uint32_t crc = zlibCrc(l.bytes.data() + 1, 2 + l.length);
    const size_t c = l.bytes.size() - 4;
    EXPECT_EQ(l.bytes[c], static_cast<uint8_t>(crc >> 24));
    EXPECT_EQ(l.bytes[c + 3], static_cast<uint8_t>(crc));
}

class TraceOnSim : public ShellOnSim {
  protected:
    void TearDown() override {
        ShellOnSim::TearDown();
        linkTrace().closeFile();
        setTracing(false);
        std::remove(file.c_str());
    }
    std::string file = "/tmp/wirak-trace-" + std::to_string(::getpid()) + ".txt";

    // The operator's action, and its callback run to its end.
    void act(long long event) {
        ASSERT_GT(event, 0);
        ASSERT_TRUE(runtime().waitForEvent(event, std::chrono::seconds(20)));
    }
    bool traced(const std::string& part) {
        for (const Line& l : readTrace(file))
            if (l.text.find(part) != std::string::npos) return true;
        return false;
    }
};

size_t indexOf(const std::vector<Line>& lines, size_t from,
               const std::function<bool(const Line&)>& what) {
    for (size_t i = from; i < lines.size(); ++i)
        if (what(lines[i])) return i;
    return lines.size();
}

}  // namespace

TEST_F(TraceOnSim, TheTraceFileHoldsAConnectionASettingsReadACrcFailureAndTheLossOfLine) {
    startSim(units({{.number = 5, .variant = 4, .name = "Slup 12"}}));
    std::string error;
    ASSERT_TRUE(startTraceFile(file, &error)) << error;
    ASSERT_TRUE(tracing());
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Slup 12"); }));
    ASSERT_TRUE(until([&] { return received(kCmdStatus) >= 2; }));

    // The operator reads bank 2; its first answer fails its CRC and is asked again.
    sim->setFaults({.badCrcEvery = 1});
    act(operatorHand.press("Wrakl_v01.readBank2"));
    ASSERT_TRUE(until([&] { return traced("crc BAD"); }));
    sim->setFaults({});
    ASSERT_TRUE(
        until([&] { return received(kCmdReadSettings) >= 2 && !dimmed(kMainEarthCurrent); }));
    ASSERT_TRUE(until([&] { return received(kCmdStatus) >= 4; }));

    // Then the unit falls silent: 21 waits, and the loss of link.
    sim->setSilent(0, true);
    ASSERT_TRUE(until([&] { return shown("RS232 Komunikat", "Brak komunikacji radiowej"); },
                      std::chrono::seconds(60)));
    ASSERT_TRUE(until([&] { return traced("EV loss of link"); }));
    exitProgram();

    const std::vector<Line> lines = readTrace(file);
    ASSERT_GT(lines.size(), 20u);
    // Every line is a frame or an event, and time never runs backwards.
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].text);
        EXPECT_TRUE(std::regex_search(lines[i].text, kTime));
        EXPECT_FALSE(lines[i].kind.empty());
        if (i > 0) {
            EXPECT_GE(lines[i].text.substr(0, 12), lines[i - 1].text.substr(0, 12));
        }
    }

    // The connection: the port opens listening, the radio is keyed for the
    // settings read of bank 1, and the unit answers it.
    EXPECT_EQ(lines[0].event, "port 5 opened");
    EXPECT_EQ(lines[1].event, "RTS released");
    EXPECT_EQ(lines[2].event, "RTS keyed");
    const size_t firstTx = indexOf(lines, 0, [](const Line& l) { return l.kind == "TX"; });
    ASSERT_LT(firstTx, 5u);
    EXPECT_EQ(lines[firstTx].bytes, requestFrame(5, kCmdReadSettings, {0x01}));
    EXPECT_EQ(lines[firstTx].text.substr(13, 43), "TX unit   5 code 0x01 len   2 crc ok  02 02");
    const size_t firstRx = indexOf(lines, firstTx, [](const Line& l) { return l.kind == "RX"; });
    ASSERT_LT(firstRx, lines.size());
    expectWholeAnswer(lines[firstRx], 5, kCmdReadSettings);
    // Between the two the radio goes back to listening; nothing else happens.
    for (size_t i = firstTx + 1; i < firstRx; ++i) EXPECT_EQ(lines[i].event, "RTS released");

    // Every request goes out with the radio keyed, and every exchange gives it back.
    int keyed = 0;
    for (const Line& l : lines) {
        if (l.event == "RTS keyed") ++keyed;
        if (l.event == "RTS released") keyed = 0;
        if (l.kind == "TX") {
            EXPECT_EQ(keyed, 1) << l.text;
        }
    }

    // The read of bank 2: its request, the answer failing its CRC (its bytes end
    // with the CRC byte that differed), the request again, and the good answer.
    const Bytes bank2 = requestFrame(5, kCmdReadSettings, {0x02});
    const size_t readTx =
        indexOf(lines, firstRx, [&](const Line& l) { return l.kind == "TX" && l.bytes == bank2; });
    ASSERT_LT(readTx, lines.size());
    const size_t bad = indexOf(lines, readTx, [](const Line& l) { return l.kind == "RX"; });
    ASSERT_LT(bad, lines.size());
    EXPECT_FALSE(lines[bad].crcOk) << lines[bad].text;
    EXPECT_EQ(lines[bad].code, kCmdReadSettings);
    EXPECT_GE(lines[bad].bytes.size(), 3u + lines[bad].length + 1u);
    EXPECT_LE(lines[bad].bytes.size(), 3u + lines[bad].length + 4u);
    const size_t again = indexOf(lines, bad, [](const Line& l) { return l.kind == "TX"; });
    ASSERT_LT(again, lines.size());
    EXPECT_EQ(lines[again].bytes, bank2);
    bool retransmissionTraced = false;
    for (size_t i = bad; i < again; ++i)
        retransmissionTraced |= lines[i].event.rfind("retransmission code 0x01", 0) == 0;
    EXPECT_TRUE(retransmissionTraced);
    const size_t good = indexOf(lines, again, [](const Line& l) { return l.kind == "RX"; });
    ASSERT_LT(good, lines.size());
    expectWholeAnswer(lines[good], 5, kCmdReadSettings);

    // The loss of link: after the unit's last answer, the status request is sent
    // 21 times, every wait times out, and the exchange ends in the loss of link.
    size_t lastRx = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == "RX") lastRx = i;
    std::vector<std::string> timeOuts, retransmissions;
    size_t sent = 0, loss = lines.size();
    for (size_t i = lastRx + 1; i < lines.size(); ++i) {
        const Line& l = lines[i];
        if (l.kind == "TX") {
            EXPECT_EQ(l.bytes, requestFrame(5, kCmdStatus, {})) << l.text;
            ++sent;
        }
        if (l.event.rfind("time-out", 0) == 0) timeOuts.push_back(l.event);
        if (l.event.rfind("retransmission", 0) == 0) retransmissions.push_back(l.event);
        if (l.event.rfind("loss of link", 0) == 0) {
            loss = i;
            break;
        }
    }
    ASSERT_LT(loss, lines.size());
    EXPECT_EQ(lines[loss].event, "loss of link code 0x0e");
    EXPECT_EQ(sent, 21u);
    ASSERT_EQ(timeOuts.size(), 21u);
    for (const std::string& t : timeOuts)
        EXPECT_TRUE(t.rfind("time-out code 0x0e wait 600 ms heard ", 0) == 0) << t;
    ASSERT_EQ(retransmissions.size(), 20u);
    // The first eleven silent waits cost no try, then each one does.
    for (size_t i = 0; i < retransmissions.size(); ++i) {
        const int left = i < 11 ? 10 : static_cast<int>(20 - i);
        EXPECT_EQ(retransmissions[i],
                  "retransmission code 0x0e tries left " + std::to_string(left));
    }
    // The program's exit closes the port.
    EXPECT_EQ(lines.back().event, "port 5 closed");
}

TEST_F(TraceOnSim, ThePanelShowsTheLineLiveHoldsFiltersByCodeAndSavesWhatItShows) {
    startSim(units({{.number = 5, .variant = 4, .name = "Slup 12"}}));
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Slup 12"); }));
    // Closed, the tap is off: nothing is traced.
    EXPECT_FALSE(tracing());

    act(operatorHand.press("Wrakl_v01.trace"));
    ASSERT_GT(tracePanel.load(), 0);
    EXPECT_TRUE(tracing());
    const int panel = tracePanel;
    auto rows = [&] { return runtime().listItemCount(panel, kTraceList); };
    auto row = [&](int i) { return runtime().listItemText(panel, kTraceList, i); };
    // The status poll, request and answer.
    auto shows = [&](const std::string& part) {
        for (int i = 0; i < rows(); ++i)
            if (row(i).find(part) != std::string::npos) return true;
        return false;
    };
    ASSERT_TRUE(until([&] {
        return shows(" TX unit   5 code 0x0e len   1 crc ok  02 01 05 0e") &&
               shows(" RX unit   5 code 0x0e ") && shows(" EV RTS keyed");
    }));
    act(operatorHand.press("Wrakl_v01.readBank1"));
    ASSERT_TRUE(until([&] { return shows(" RX unit   5 code 0x01 "); }));

    // Held, the list stands still while the poll goes on.
    act(operatorHand.press("trace.pause"));
    const int held = rows();
    const size_t polls = received(kCmdStatus);
    ASSERT_TRUE(until([&] { return received(kCmdStatus) >= polls + 3; }));
    EXPECT_EQ(rows(), held);
    EXPECT_NE(runtime().getText(panel, kTraceShown).find("wstrzymany"), std::string::npos);

    // A code that is no hexadecimal number is refused and changes nothing.
    act(operatorHand.setText("trace.filter", "zz"));
    EXPECT_TRUE(shown("Ślad łącza", "szesnastkowo"));
    EXPECT_EQ(rows(), held);

    // Filtered by the settings code: only the frames of the settings read.
    act(operatorHand.setText("trace.filter", "0x01"));
    ASSERT_GE(rows(), 2);
    for (int i = 0; i < rows(); ++i) EXPECT_NE(row(i).find(" code 0x01 "), std::string::npos);

    // Released, with every code again: the lines recorded meanwhile are there.
    act(operatorHand.setText("trace.filter", ""));
    act(operatorHand.press("trace.pause"));
    EXPECT_GT(rows(), held);

    // Saved: the file holds the lines shown, one per line.
    const std::string saved = file;
    operatorHand.queueAnswer({true, saved});
    act(operatorHand.press("trace.pause"));  // held, so the list and the file agree
    const int shownRows = rows();
    act(operatorHand.press("trace.save"));
    std::ifstream in(saved);
    std::vector<std::string> fileLines;
    for (std::string s; std::getline(in, s);) fileLines.push_back(s);
    ASSERT_EQ(static_cast<int>(fileLines.size()), shownRows);
    for (int i = 0; i < shownRows; ++i) EXPECT_EQ(fileLines[i], row(i));

    // A second save into the file that is there now asks first: "no" keeps it as
    // it is, "yes" replaces it.
    auto contents = [&] {
        std::ifstream f(saved);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    std::ofstream(saved) << "an older trace\n";
    const auto replaceQuestions = [&] {
        size_t n = 0;
        for (const PopupRecord& p : operatorHand.popups())
            n += p.request.kind == PopupKind::YesNo && p.request.title == "Uwaga !!!" &&
                 p.request.text.find("już istnieje") != std::string::npos;
        return n;
    };
    operatorHand.queueAnswer({true, saved});
    operatorHand.queueAnswer({false, {}});
    act(operatorHand.press("trace.save"));
    EXPECT_EQ(replaceQuestions(), 1u);
    EXPECT_EQ(contents(), "an older trace\n");
    operatorHand.queueAnswer({true, saved});
    operatorHand.queueAnswer({true, {}});
    act(operatorHand.press("trace.save"));
    EXPECT_EQ(replaceQuestions(), 2u);
    EXPECT_EQ(contents().find("an older trace"), std::string::npos);
    EXPECT_NE(contents().find(row(0)), std::string::npos);

    // Closed, the tap is off again.
    act(operatorHand.press("trace.close"));
    EXPECT_EQ(tracePanel.load(), -1);
    EXPECT_FALSE(tracing());
}
