// The program against a simulated unit, driven as an operator would: start-up,
// port and unit selection, polling, the settings transfers and the loss of link.

#include <cstring>

#include "contract/unit_identity.h"
#include "device/measurements.h"
#include "engine/codes.h"
#include "engine/halfduplex.h"
#include "link/INIT.h"
#include "platform/named_mutex.h"
#include "settings/settings_record.h"
#include "tests/shell/shell_fixture.h"

using namespace wirak;
using namespace wirak::test;

namespace {

constexpr const char* kUnitTitle = "komunikat - Wirak -";
constexpr const char* kLinkTitle = "RS232 Komunikat";

// Bank 2 of a unit gets values of its own, so a read of bank 2 is told from bank 1.
void giveBank2Values(sim::Simulator& s) {
    s.withUnit(0, [](sim::UnitState& u) {
        u.banks[1].earth_current = 77.7f;
        u.banks[1].ct_ratio = 150.0f;
        return 0;
    });
}

float f32At(const std::vector<uint8_t>& p, size_t offset) {
    float v;
    std::memcpy(&v, p.data() + offset, 4);
    return v;
}

}  // namespace

TEST_F(ShellOnSim, StartUpIdentifiesTheUnitFillsTheMainPanelAndPolls) {
    startSim(units({{.number = 5, .variant = 4, .name = "Slup 12"}}));
    sim->withUnit(0, [](sim::UnitState& u) {
        u.banks[0].earth_current = 12.34f;
        u.banks[0].ct_ratio = 40.004f;
        u.banks[0].high_current_delay = 0.257f;
        return 0;
    });
    startProgram(5, 5);

    ASSERT_TRUE(until([&] { return showsUnit("Slup 12"); }));
    std::vector<std::vector<uint8_t>> reads;
    EXPECT_GE(received(kCmdReadSettings, &reads), 1u);
    EXPECT_EQ(reads.at(0), std::vector<uint8_t>{1});  // the bank to read
    EXPECT_EQ(text(kMainVariant), "4");
    EXPECT_DOUBLE_EQ(value(kMainEarthCurrent), 12.3);
    EXPECT_DOUBLE_EQ(value(kMainCtRatio), 40.0);
    EXPECT_DOUBLE_EQ(value(kMainHighCurrentDelay), 0.26);
    EXPECT_FALSE(dimmed(kMainEarthCurrent));
    EXPECT_FALSE(dimmed(kMainResidualVoltage));  // variant 4 has the directional protection
    EXPECT_FALSE(dimmed(kMainPort));

    // Status requests follow on the poll timer, and the unit's flags reach the panel.
    ASSERT_TRUE(until([&] { return received(kCmdStatus) >= 3; }));
    EXPECT_TRUE(until([&] { return value(kMainCommLed) == 1; }));
    EXPECT_TRUE(until([&] { return value(kMainControlMode) != 3; }));
    EXPECT_TRUE(runtime().isTimerEnabled(panelHandle, kMainPollTimer));
}

TEST_F(ShellOnSim, APollTickSendsNothingWhileACommandIsStillQueued) {
    sim::Options o = units({{.number = 5, .variant = 2, .name = "Wolny"}});
    o.turnaround = std::chrono::milliseconds(250);  // a slow radio: each exchange is long
    startSim(std::move(o));
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return received(kCmdStatus) >= 4; }));

    // With 0.333 s ticks and 250 ms answers, a tick that did not wait for the
    // queue would put a second request on the line before the first was answered.
    auto frames = sim->receivedFrames();
    std::vector<sim::TimePoint> statusTimes;
    for (const auto& f : frames)
        if (f.outcome == sim::ReceiveOutcome::frame && f.code == kCmdStatus)
            statusTimes.push_back(f.at);
    for (size_t i = 1; i < statusTimes.size(); ++i)
        EXPECT_GE(statusTimes[i] - statusTimes[i - 1], std::chrono::milliseconds(250)) << i;
}

TEST_F(ShellOnSim, APortThatDoesNotExistIsReportedAndAGoodPortThenConnects) {
    startSim(units({{.number = 5, .variant = 2, .name = "Dobry"}}), 5);
    startProgram(97, 5);  // no such port on this machine

    ASSERT_TRUE(until([&] {
        return shown(
            "Error",
            "Komputer nie posiada portu szeregowego o ponanym numerze. Zmien port na inny!");
    }));
    EXPECT_EQ(value(kMainLinkQuality), 0);
    EXPECT_EQ(value(kMainCommLed), 0);
    EXPECT_FALSE(runtime().isTimerEnabled(panelHandle, kMainPollTimer));
    EXPECT_EQ(PortOpen.load(), 0u);

    operatorHand.setValue("Wrakl_v01.port", 5);
    ASSERT_TRUE(until([&] { return showsUnit("Dobry"); }));
    EXPECT_EQ(PortOpen.load(), 1u);
    EXPECT_TRUE(runtime().isTimerEnabled(panelHandle, kMainPollTimer));
}

TEST_F(ShellOnSim, ChangingTheUnitNumberDrainsTheQueueAndShowsTheNewUnit) {
    startSim(units({{.number = 5, .variant = 4, .name = "Pierwszy"},
                    {.number = 9, .variant = 2, .name = "Drugi"}}));
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Pierwszy"); }));
    ASSERT_TRUE(until([&] { return value(kMainLinkQuality) == 10; }));

    // A number nobody answers: the link quality starts again from 5, and the
    // first silent waits of an exchange cost nothing, so it stays there a while.
    operatorHand.setValue("Wrakl_v01.unit", 77);
    EXPECT_TRUE(until([&] { return value(kMainLinkQuality) == 5; }));
    // The settings wait for the unit's answer; the number stays live, so that a
    // wrong one can be corrected at once.
    EXPECT_TRUE(dimmed(kMainEarthCurrent));
    EXPECT_FALSE(dimmed(kMainUnit));
    // Nobody answers: the loss of link gives the settings back to the operator
    // and then says why (the message comes last).
    ASSERT_TRUE(until([&] { return !dimmed(kMainEarthCurrent); }));
    EXPECT_TRUE(
        until([&] { return shown(kLinkTitle, "Brak komunikacji radiowej z - Wirak - !!!"); }));

    ASSERT_GT(operatorHand.setValue("Wrakl_v01.unit", 9), 0);
    ASSERT_TRUE(until([&] { return showsUnit("Drugi"); }));
    EXPECT_EQ(text(kMainVariant), "2");
    EXPECT_TRUE(dimmed(kMainResidualVoltage));
    EXPECT_EQ(runtime().getRingLabel(panelHandle, kMainRoDirection,
                                     runtime().getRingIndex(panelHandle, kMainRoDirection)),
              "???");
    // The unit's read went to 9 with the bank the active-bank ring showed.
    bool askedNine = false;
    for (const auto& f : sim->receivedFrames())
        if (f.code == kCmdReadSettings && f.address == 9) askedNine = true;
    EXPECT_TRUE(askedNine);
}

// What a feature reads of the unit is what the unit reported of itself, and it
// ends with that unit: another number or another port leaves it unknown (read as
// the start-up variant) until the next unit reports. Answers come late, as on a radio.
TEST_F(ShellOnSim, TheUnitsIdentityIsWhatItReportedAndEndsWithTheUnitOrThePort) {
    sim::Options options = units({{.number = 5, .variant = 4, .name = "Slup 4"},
                                  {.number = 9, .variant = 1, .name = "Slup 1"}});
    options.turnaround = std::chrono::milliseconds(200);
    startSim(std::move(options));
    sim->withUnit(0, [](sim::UnitState& u) {
        u.banks[0].ct_ratio = 120.0f;
        return 0;
    });
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Slup 4"); }));
    const UnitIdentity first = unitIdentity();
    EXPECT_TRUE(first.reported);
    EXPECT_EQ(first.variant, 4);
    EXPECT_EQ(first.ctRatio, 120.0f);
    EXPECT_EQ(first.name, "Slup 4");
    const size_t variant4Measurements = measurementAnswerLength();

    // A number nobody answers: the old unit's identity goes with the pick, and
    // the loss of link that follows finds nothing new.
    ASSERT_TRUE(runtime().waitForEvent(operatorHand.setValue("Wrakl_v01.unit", 77), kLong));
    EXPECT_FALSE(unitIdentity().reported);
    EXPECT_EQ(unitIdentity().variant, kAssumedVariant);
    EXPECT_EQ(unitIdentity().name, "");
    EXPECT_NE(measurementAnswerLength(), variant4Measurements);
    ASSERT_TRUE(until([&] { return !dimmed(kMainEarthCurrent); }));
    EXPECT_FALSE(unitIdentity().reported);

    ASSERT_GT(operatorHand.setValue("Wrakl_v01.unit", 9), 0);
    ASSERT_TRUE(until([&] { return showsUnit("Slup 1"); }));
    EXPECT_TRUE(unitIdentity().reported);
    EXPECT_EQ(unitIdentity().variant, 1);
    EXPECT_EQ(unitIdentity().name, "Slup 1");

    // Another port: nothing of the unit on the port left behind remains.
    operatorHand.setAutoAnswerMessages(true);
    ASSERT_TRUE(runtime().waitForEvent(operatorHand.setValue("Wrakl_v01.port", 97), kLong));
    EXPECT_FALSE(unitIdentity().reported);
    EXPECT_EQ(unitIdentity().variant, kAssumedVariant);
}

TEST_F(ShellOnSim, ReadingBankTwoAndWritingBankOneWithTheCollectedRounding) {
    startSim(units({{.number = 5, .variant = 4, .name = "Nastawy"}}));
    giveBank2Values(*sim);
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Nastawy"); }));

    operatorHand.press("Wrakl_v01.readBank2");
    ASSERT_TRUE(
        until([&] { return value(kMainEarthCurrent) == 77.7 && !dimmed(kMainEarthCurrent); }));
    EXPECT_EQ(value(kMainBank), 2);
    std::vector<std::vector<uint8_t>> reads;
    received(kCmdReadSettings, &reads);
    EXPECT_EQ(reads.back(), std::vector<uint8_t>{2});

    operatorHand.setValue("Wrakl_v01.asymmetry", 12.6);
    operatorHand.setValue("Wrakl_v01.asymmetryDelay", 0.26);
    operatorHand.setValue("Wrakl_v01.highCurrentDelay", 0.257);
    operatorHand.press("Wrakl_v01.writeBank1");
    operatorHand.press("Wrakl_v01.writeBank1");  // before the answer: queues nothing more
    ASSERT_TRUE(until([&] { return sim->lastSettingsWritten(0).has_value(); }));
    ASSERT_TRUE(until([&] { return settings_write_pending == 0 && !dimmed(kMainEarthCurrent); }));
    operatorHand.waitIdle();

    std::vector<std::vector<uint8_t>> writes;
    EXPECT_EQ(received(kCmdWriteSettings, &writes), 1u);
    const auto& w = writes.at(0);
    ASSERT_EQ(w.size(), 58u);
    EXPECT_EQ(w[32], 1);                   // bank 1
    EXPECT_FLOAT_EQ(f32At(w, 12), 13.0f);  // asymmetry to whole per cent
    EXPECT_FLOAT_EQ(f32At(w, 28), 0.3f);   // asymmetry delay to 0.1 s
    EXPECT_FLOAT_EQ(f32At(w, 20), 0.26f);  // high-current delay to 0.01 s
    EXPECT_FLOAT_EQ(f32At(w, 0), 77.7f);   // what the panel showed
}

TEST_F(ShellOnSim, ClockNameAndActiveBankReachTheUnit) {
    startSim(units({{.number = 5, .variant = 4, .name = "Zegar"}}));
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Zegar"); }));

    const std::time_t before = std::time(nullptr);
    operatorHand.press("Wrakl_v01.setClock");
    ASSERT_TRUE(until([&] { return received(kCmdSetClock) == 1; }));
    std::vector<std::vector<uint8_t>> dates;
    received(kCmdSetClock, &dates);
    std::tm t{};
    localtime_r(&before, &t);
    ASSERT_EQ(dates.at(0).size(), 6u);
    EXPECT_EQ(dates[0][0], toBcd(t.tm_mday));
    EXPECT_EQ(dates[0][1], toBcd(t.tm_mon + 1));
    EXPECT_EQ(dates[0][2], toBcd(t.tm_year % 100));

    operatorHand.setText("Wrakl_v01.name", "Rozdzielnia-77");
    EXPECT_EQ(text(kMainName), "Rozdzielni");  // the box holds ten characters
    operatorHand.press("Wrakl_v01.writeName");
    ASSERT_TRUE(until([&] { return received(kCmdWriteName) == 1; }));
    std::vector<std::vector<uint8_t>> names;
    received(kCmdWriteName, &names);
    EXPECT_EQ(std::string(names.at(0).begin(), names.at(0).end()), "Rozdzielni");
    // The box keeps the typed name until the unit's answer shows the name it holds.
    EXPECT_TRUE(until([&] { return text(kMainName) == "Rozdzielni"; }));
    EXPECT_EQ(sim->withUnit(0,
                            [](sim::UnitState& u) {
                                return std::string(u.unit_name.begin(), u.unit_name.end());
                            }),
              "Rozdzielni");

    operatorHand.pick("Wrakl_v01.activeBank", 1);
    ASSERT_TRUE(until([&] { return received(kCmdSetActiveBank) == 1; }));
    EXPECT_TRUE(until(
        [&] { return sim->withUnit(0, [](sim::UnitState& u) { return u.active_bank; }) == 2; }));
    EXPECT_TRUE(until([&] { return value(kMainActiveBank) == 2; }));
}

TEST_F(ShellOnSim, WithoutAPortTheTransfersSayWhichPortMessageApplies) {
    startProgram(97, 5);
    ASSERT_TRUE(until([&] { return shown("Error", "Komputer nie posiada portu"); }));

    operatorHand.pick("Wrakl_v01.activeBank", 1);
    EXPECT_TRUE(until([&] { return shown(kUnitTitle, "Wybierz prawidłowy port"); }));
    operatorHand.press("Wrakl_v01.readBank1");
    EXPECT_TRUE(until([&] { return shown(kUnitTitle, "Wbierz prawidłowy port"); }));
    operatorHand.press("Wrakl_v01.writeName");  // silently nothing
    EXPECT_TRUE(operatorHand.waitIdle());
}

TEST_F(ShellOnSim, EachVariantEnablesTheControlsOfTheFieldsItSends) {
    struct Case {
        int variant;
        bool residualEnabled;
        const char* direction;
    } cases[] = {{1, false, "Ro<"}, {2, false, "???"}, {4, true, "Ro>"}};
    std::vector<sim::UnitSpec> specs;
    for (const auto& c : cases)
        specs.push_back({.number = uint8_t(10 + c.variant),
                         .variant = c.variant,
                         .name = "Wariant" + std::to_string(c.variant)});
    startSim(units(specs));
    for (size_t i = 0; i < specs.size(); ++i)
        sim->withUnit(i, [](sim::UnitState& u) {
            u.banks[0].ro_direction = 1;
            u.banks[0].overvoltage = 120.0f;
            return 0;
        });
    startProgram(5, 11);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        // The first unit is the one the program starts with; the others are picked
        // once the selection is free again.
        if (c.variant != 1) {
            ASSERT_TRUE(until([&] { return !dimmed(kMainUnit); }));
            ASSERT_GT(operatorHand.setValue("Wrakl_v01.unit", 10 + c.variant), 0);
        }
        ASSERT_TRUE(until([&] { return showsUnit("Wariant" + std::to_string(c.variant)); }));
        EXPECT_EQ(text(kMainVariant), std::to_string(c.variant));
        EXPECT_EQ(!dimmed(kMainResidualVoltage), c.residualEnabled);
        EXPECT_EQ(!dimmed(kMainRoDirection), c.residualEnabled);
        EXPECT_EQ(runtime().getRingLabel(panelHandle, kMainRoDirection,
                                         runtime().getRingIndex(panelHandle, kMainRoDirection)),
                  c.direction);
        // A variant-1 unit sends no overvoltage: the panel keeps what it showed.
        if (c.variant == 1)
            EXPECT_DOUBLE_EQ(value(kMainOvervoltage), 0.0);
        else
            EXPECT_DOUBLE_EQ(value(kMainOvervoltage), 120.0);
        EXPECT_DOUBLE_EQ(runtime().timerInterval(panelHandle, kMainPollTimer),
                         c.variant == 4 ? 0.1 : 0.333);
    }
}

TEST_F(ShellOnSim, ASilentUnitEndsInTheLossOfLinkAndAReadRecovers) {
    startSim(units({{.number = 5, .variant = 4, .name = "Cichy"}}));
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Cichy"); }));
    ASSERT_TRUE(until([&] { return value(kMainCommLed) == 1; }));

    sim->setSilent(0, true);
    ASSERT_TRUE(
        until([&] { return shown(kLinkTitle, "Brak komunikacji radiowej z - Wirak - !!!"); },
              std::chrono::seconds(60)));
    EXPECT_TRUE(shown(kLinkTitle, "\tWyłączone lub uszkodzone radio !"));
    EXPECT_EQ(value(kMainCommLed), 0);
    EXPECT_EQ(value(kMainSwitchPosition), 4);
    EXPECT_EQ(value(kMainControlMode), 3);
    EXPECT_EQ(value(kMainBit4), 3);
    EXPECT_EQ(LinkSuspended.load(), 1u);
    EXPECT_TRUE(until([&] { return !dimmed(kMainUnit) && !dimmed(kMainEarthCurrent); }));
    // Nothing to poll without a link: the poll timer sleeps instead of ticking.
    EXPECT_TRUE(until([&] { return !runtime().isTimerEnabled(panelHandle, kMainPollTimer); }));

    sim->setSilent(0, false);
    // Whatever resumes the link wakes the poll (here as a feature does it, by
    // clearing the flag alone), and the status requests come again.
    const size_t statusBefore = received(kCmdStatus);
    LinkSuspended = 0;
    EXPECT_TRUE(runtime().isTimerEnabled(panelHandle, kMainPollTimer));
    ASSERT_TRUE(until([&] { return received(kCmdStatus) >= statusBefore + 2; }));
    const size_t readsBefore = received(kCmdReadSettings);
    operatorHand.press("Wrakl_v01.readBank1");
    ASSERT_TRUE(until(
        [&] { return received(kCmdReadSettings) > readsBefore && !dimmed(kMainEarthCurrent); }));
    EXPECT_TRUE(until([&] { return value(kMainCommLed) == 1 && value(kMainControlMode) != 3; }));
    EXPECT_EQ(LinkSuspended.load(), 0u);
}

TEST_F(ShellOnSim, ASecondCopyShowsItsNumberAndExitEndsTheProgramWithThePortClosed) {
    startSim(units({{.number = 5, .variant = 2, .name = "Kopia"}}));
    // Another copy of the program holds instance 0.
    NamedMutex firstCopy;
    bool existed = true;
    ASSERT_TRUE(firstCopy.create("WskaznikMiejscaiSendQue", existed));
    ASSERT_FALSE(existed);
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Kopia"); }));
    const std::string title = runtime().panelTitle(panelHandle);
    EXPECT_EQ(title.substr(title.size() - 4), " (2)");

    exitProgram();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(PortOpen.load(), 0u);
    EXPECT_EQ(ttyInfo.fd.load(), -1);
    firstCopy.close();
}

TEST_F(ShellOnSim, AnotherPortSelectedWhileAUnitIsSilentSeesNothingOfTheOldExchange) {
    startSim(units({{.number = 5, .variant = 2, .name = "Cichy"}}), 5);
    auto other = startOtherSim(units({{.number = 5, .variant = 2, .name = "Nowy"}}), 6);
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Cichy"); }));

    // The unit falls silent: its status request is sent again and again.
    sim->setSilent(0, true);
    const size_t polls = received(kCmdStatus);
    ASSERT_TRUE(until([&] { return received(kCmdStatus) >= polls + 3; }));

    ASSERT_GT(operatorHand.setValue("Wrakl_v01.port", 6), 0);
    ASSERT_TRUE(until([&] { return showsUnit("Nowy"); }));
    ASSERT_TRUE(until([&] { return receivedBy(*other, kCmdStatus) >= 3; }));  // and it is polled

    // The identification is the first frame the new port sees.
    const auto frames = other->receivedFrames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().code, kCmdReadSettings);
    EXPECT_EQ(receivedBy(*other, kCmdReadSettings), 1u);
    // The old exchange ended with its port: no loss of link for the new one.
    EXPECT_FALSE(shown(kLinkTitle, "Brak komunikacji radiowej z - Wirak - !!!"));
    EXPECT_EQ(LinkSuspended.load(), 0u);
    EXPECT_EQ(value(kMainCommLed), 1);
}

TEST_F(ShellOnSim, ChangingTheUnitNumberLetsTheAnswerOnTheLineArriveFirst) {
    sim::Options o = units({{.number = 5, .variant = 4, .name = "Piaty"},
                            {.number = 9, .variant = 4, .name = "Dziewiaty"}});
    // A slow radio: a status answer is on its way most of the time.
    o.turnaround = std::chrono::milliseconds(150);
    startSim(std::move(o));
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Piaty"); }));

    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const bool toNine = i % 2 == 0;
        const size_t polls = received(kCmdStatus);
        ASSERT_TRUE(until([&] { return received(kCmdStatus) >= polls + 2 && !dimmed(kMainUnit); }));
        ASSERT_GT(operatorHand.setValue("Wrakl_v01.unit", toNine ? 9 : 5), 0);
        ASSERT_TRUE(until([&] { return showsUnit(toNine ? "Dziewiaty" : "Piaty"); }));
    }
    EXPECT_EQ(shownCount("Błąd", "Hazard czasowy"), 0u);
    EXPECT_FALSE(shown(kLinkTitle, "Brak komunikacji radiowej z - Wirak - !!!"));
    EXPECT_EQ(LinkSuspended.load(), 0u);
}
