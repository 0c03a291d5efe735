#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/cli.h"

using namespace wirak::sim;

namespace {

bool parse(std::vector<const char*> args, CommandLine& cl, std::string& error) {
    args.insert(args.begin(), "wirak-sim");
    return parseCommandLine(static_cast<int>(args.size()), args.data(), cl, error);
}

}  // namespace

TEST(SimCommandLine, UnitsLineAndFaults) {
    CommandLine cl;
    std::string error;
    ASSERT_TRUE(parse({"--port",
                       "5",
                       "--unit",
                       "3:variant=1:name=Ab:c",
                       "--unit",
                       "0x10:silent-after=40",
                       "--line",
                       "radio",
                       "--drop-every",
                       "4",
                       "--late-every",
                       "2",
                       "--late-by",
                       "900",
                       "--silent",
                       "3",
                       "--status-error",
                       "3:235",
                       "--flash-fail-page",
                       "16:0xC00110:corrupt",
                       "--flash-damage",
                       "16:0xC1FFC5",
                       "--turnaround",
                       "0",
                       "--restart-deaf",
                       "300",
                       "--strict",
                       "--trace"},
                      cl, error))
        << error;
    EXPECT_EQ(cl.port, 5);
    ASSERT_EQ(cl.options.units.size(), 2u);
    EXPECT_EQ(cl.options.units[0].number, 3);
    EXPECT_EQ(cl.options.units[0].variant, 1);
    EXPECT_EQ(cl.options.units[0].name, "Ab:c");
    EXPECT_EQ(cl.options.units[1].number, 16);
    EXPECT_EQ(cl.options.units[1].variant, 4);
    EXPECT_EQ(cl.options.units[0].silentAfter, -1);
    EXPECT_EQ(cl.options.units[1].silentAfter, 40);
    EXPECT_EQ(cl.options.line, LineKind::radio);
    EXPECT_EQ(cl.faults.dropEvery, 4u);
    EXPECT_EQ(cl.faults.lateEvery, 2u);
    EXPECT_EQ(cl.faults.lateBy, std::chrono::milliseconds(900));
    EXPECT_EQ(cl.silentUnits, std::vector<uint8_t>{3});
    ASSERT_EQ(cl.statusErrors.size(), 1u);
    EXPECT_EQ(cl.statusErrors[0].second, 235);
    ASSERT_EQ(cl.failingPages.size(), 1u);
    EXPECT_EQ(cl.failingPages[0].second.address, 0xC00100u);  // the page that holds it
    EXPECT_TRUE(cl.failingPages[0].second.corrupt);
    ASSERT_EQ(cl.damagedCells.size(), 1u);
    EXPECT_EQ(cl.damagedCells[0], (std::pair<uint8_t, uint32_t>{16, 0xC1FFC5}));
    EXPECT_EQ(cl.options.turnaround, std::chrono::microseconds(0));
    EXPECT_EQ(cl.options.restartDeaf, std::chrono::milliseconds(300));
    EXPECT_TRUE(cl.options.strictLoader);
    EXPECT_NE(cl.options.trace, nullptr);
}

TEST(SimCommandLine, WhatItDoesNotUnderstandIsRefusedWithAReason) {
    const std::vector<std::vector<const char*>> bad = {
        {},                                // no port
        {"--port", "0"},                   // out of range
        {"--port", "5", "--unit", "256"},  // no such number
        {"--port", "5", "--unit", "5:variant=7"},
        {"--port", "5", "--line", "wifi"},
        {"--port", "5", "--status-error", "5"},
        {"--port", "5", "--flash-fail-page", "5:0x10:maybe"},
        {"--port", "5", "--flash-damage", "5"},
        {"--port", "5", "--frobnicate"},
        {"--port", "5", "--unit", "5:mode=auto"},
        {"--port", "5", "--unit", "5:switch=half"},
        {"--port"},
    };
    for (const auto& args : bad) {
        CommandLine cl;
        std::string error;
        EXPECT_FALSE(parse(args, cl, error)) << (args.empty() ? "" : args.back());
        EXPECT_FALSE(error.empty());
    }
    CommandLine cl;
    std::string error;
    EXPECT_TRUE(parse({"--help"}, cl, error));
    EXPECT_TRUE(cl.help);
}

TEST(SimCommandLine, HelpDocumentsTheUnitsChoices) {
    std::string help = helpText();
    for (const char* topic :
         {"0x12", "0x16", "EnterBOOT", "0x0c without", "0x69", "0xC9", "--line", "--drop-every",
          "--flash-fail-page", "SIGUSR1", "mode=local|remote", "switch=open|closed",
          "mode N local|remote", "switch N open|closed", "trip N"})
        EXPECT_NE(help.find(topic), std::string::npos) << topic;
}

// The trainer's choices: on the command line for the start, on standard input
// while the line runs. Both end up as orders carried out on a running line.
TEST(SimCommandLine, ModeSwitchAndTripOrdersReachTheUnitsWithTheirNumber) {
    CommandLine cl;
    std::string error;
    ASSERT_TRUE(parse({"--port", "5", "--unit", "5:mode=local:switch=open:name=A:mode=x", "--unit",
                       "6:switch=closed:mode=remote"},
                      cl, error))
        << error;
    EXPECT_EQ(cl.options.units[0].name, "A:mode=x");  // the name comes last, colons and all
    Simulator sim(cl.options);
    ASSERT_TRUE(sim.start(&error)) << error;
    for (const UnitOrder& order : cl.unitOrders)
        ASSERT_TRUE(applyUnitOrder(sim, cl.options, order));
    auto modeAndSwitch = [&](size_t unit) {
        return sim.withUnit(unit, [](UnitState& u) {
            return std::pair{u.guards.localMode, u.switchPosition};
        });
    };
    EXPECT_EQ(modeAndSwitch(0), (std::pair{true, SwitchPosition::open}));
    EXPECT_EQ(modeAndSwitch(1), (std::pair{false, SwitchPosition::closed}));

    struct Line {
        const char* text;
        bool understood;
        bool applied;  // a unit with the number is on the line
    } lines[] = {
        {"mode 6 local", true, true},
        {"  switch  6 open ", true, true},
        {"mode 5 remote", true, true},
        {"switch 5 closed", true, true},
        {"mode 9 local", true, false},
        {"trip 5", true, true},
        {"mode 5", false, false},
        {"mode 5 auto", false, false},
        {"switch x open", false, false},
        {"trip", false, false},
        {"trip 5 now", false, false},
        {"reset 5", false, false},
        {"", false, false},
    };
    const uint8_t entriesBefore =
        sim.withUnit(0, [](UnitState& u) { return u.criteria.CriteriaCount; });
    for (const Line& l : lines) {
        SCOPED_TRACE(l.text);
        UnitOrder order;
        error.clear();
        ASSERT_EQ(parseUnitOrder(l.text, order, error), l.understood);
        EXPECT_EQ(error.empty(), l.understood);
        if (l.understood) {
            EXPECT_EQ(applyUnitOrder(sim, cl.options, order), l.applied);
        }
    }
    EXPECT_EQ(modeAndSwitch(1), (std::pair{true, SwitchPosition::open}));
    // Unit 5 was put back to remote and closed, then tripped: the trip opened it.
    EXPECT_EQ(modeAndSwitch(0), (std::pair{false, SwitchPosition::open}));
    EXPECT_TRUE(sim.withUnit(0, [](UnitState& u) { return u.guards.tripped; }));
    EXPECT_EQ(sim.withUnit(0, [](UnitState& u) { return u.criteria.CriteriaCount; }),
              entriesBefore + 1);
    sim.stop();
}
