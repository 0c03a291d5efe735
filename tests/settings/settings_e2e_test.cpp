// The protection settings against a simulated unit, at the edges of the
// transfer: a direction the program has no name for, and a write whose answer
// never comes as the program expects it.

#include "engine/codes.h"
#include "settings/settings_record.h"
#include "tests/settings/settings_line.h"
#include "tests/shell/shell_fixture.h"

using namespace wirak;
using namespace wirak::test;

namespace {

constexpr size_t kWriteDirectionOffset = 57;  // ro_direction in the 58-byte write

}  // namespace

class SettingsOnSim : public ShellOnSim {
  protected:
    std::vector<uint8_t> write(size_t index) {
        std::vector<std::vector<uint8_t>> writes;
        received(kCmdWriteSettings, &writes);
        return writes.size() > index ? writes[index] : std::vector<uint8_t>{};
    }
    size_t writesSeen() { return received(kCmdWriteSettings); }
};

TEST_F(SettingsOnSim, ADirectionOtherThanRoLessOrGreaterShowsUnknownAndIsSentBackAsReceived) {
    startSim(units({{.number = 5, .variant = 4, .name = "Kierunek"}}));
    sim->withUnit(0, [](sim::UnitState& u) {
        u.banks[0].ro_direction = 7;
        return 0;
    });
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Kierunek"); }));
    EXPECT_EQ(runtime().getRingLabel(panelHandle, kMainRoDirection,
                                     runtime().getRingIndex(panelHandle, kMainRoDirection)),
              "???");

    operatorHand.press("Wrakl_v01.writeBank1");
    // The direction ring is undimmed last, after the other settings.
    ASSERT_TRUE(until([&] { return writesSeen() == 1 && !dimmed(kMainRoDirection); }));
    EXPECT_EQ(write(0).at(kWriteDirectionOffset), 7);  // what the unit sent, not a stale value

    // The operator's own choice is what goes out then.
    ASSERT_GT(operatorHand.pick("Wrakl_v01.roDirection", 1), 0);
    operatorHand.press("Wrakl_v01.writeBank1");
    ASSERT_TRUE(until([&] { return writesSeen() == 2 && !dimmed(kMainRoDirection); }));
    EXPECT_EQ(write(1).at(kWriteDirectionOffset), 1);
}

TEST_F(SettingsOnSim, AWriteAnsweredWithAWrongCodeDoesNotBlockTheNextWrite) {
    startSim(units({{.number = 5, .variant = 4, .name = "Zapis"}}));
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Zapis"); }));

    // Every answer comes back with a wrong code while the write is on the line.
    sim->setFaults({.wrongCodeEvery = 1});
    operatorHand.press("Wrakl_v01.writeBank1");
    ASSERT_TRUE(until([&] { return writesSeen() == 1; }));
    // The exchange ended without its answer: nothing is pending and the operator
    // has the settings back.
    ASSERT_TRUE(until([&] { return settings_write_pending == 0 && !dimmed(kMainEarthCurrent); }));
    sim->setFaults({});

    operatorHand.press("Wrakl_v01.writeBank1");
    EXPECT_TRUE(until([&] { return writesSeen() == 2; }));
    EXPECT_TRUE(until([&] { return sim->lastSettingsWritten(0).has_value(); }));
}

// The line at the foot of the main panel: where the settings shown come from and
// since when, and a write that the unit never confirmed.
TEST_F(SettingsOnSim, TheSettingsLineSaysWhereTheSettingsComeFromAndWhatIsUnconfirmed) {
    auto line = [&] { return maskClock(text(kMainSettingsSource)); };
    auto lineIs = [&](const std::string& expected) {
        return until([&] { return line() == expected; });
    };
    auto lineEnds = [&](const std::string& end) {
        return until([&] { return line().ends_with(end); });
    };
    startSim(units({{.number = 5, .variant = 4, .name = "Zrodlo"}}));
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Zrodlo"); }));
    EXPECT_TRUE(lineIs("Nastawy: jednostka 5, odczyt HH:MM:SS")) << line();
    operatorHand.press("Wrakl_v01.writeBank1");
    EXPECT_TRUE(lineIs("Nastawy: jednostka 5, zapis HH:MM:SS")) << line();

    // A write lost with the link: unconfirmed, and since when the link is gone.
    sim->setSilent(0, true);
    operatorHand.press("Wrakl_v01.writeBank1");
    ASSERT_TRUE(until([&] { return shown("RS232 Komunikat", "Brak komunikacji radiowej"); },
                      std::chrono::seconds(60)));
    EXPECT_TRUE(
        lineIs("Nastawy: jednostka 5, zapis HH:MM:SS, zapis banku 1 niepotwierdzony, "
               "brak łączności od HH:MM:SS"))
        << line();

    // Reading the other bank tells nothing of bank 1; reading bank 1 does.
    sim->setSilent(0, false);
    operatorHand.press("Wrakl_v01.readBank2");
    EXPECT_TRUE(lineIs("Nastawy: jednostka 5, odczyt HH:MM:SS, zapis banku 1 niepotwierdzony"))
        << line();
    operatorHand.press("Wrakl_v01.readBank1");
    EXPECT_TRUE(lineIs("Nastawy: jednostka 5, odczyt HH:MM:SS")) << line();

    // A write answered with a wrong code is not confirmed either.
    sim->setFaults({.wrongCodeEvery = 1});
    operatorHand.press("Wrakl_v01.writeBank2");
    EXPECT_TRUE(lineEnds(", zapis banku 2 niepotwierdzony")) << line();
    sim->setFaults({});
}
