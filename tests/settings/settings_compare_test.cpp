// "Porównaj nastawy" as at commissioning, against a simulated unit: the unit's
// settings as the panels show them set against the sheet's settings file; a file
// that differs in two settings marks exactly those two rows; two files against
// each other; the printout; and not one request to the unit on the way.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/codes.h"
#include "engine/halfduplex.h"
#include "settings/settings_compare.h"
#include "settings/settings_record.h"
#include "tests/settings/nst_file.h"
#include "tests/shell/shell_fixture.h"
#include "ui/settings_compare_panel.h"

using namespace wirak;
using namespace wirak::test;

namespace {

sim::ProtectionSettings unitBank() {
    return {.earth_current = 12.3f,
            .overcurrent = 150.2f,
            .high_current = 400.5f,
            .asymmetry = 13.0f,
            .earth_delay = 0.7f,
            .high_current_delay = 0.07f,
            .overcurrent_delay = 0.35f,
            .asymmetry_delay = 2.5f,
            .ct_ratio = 40.0f,
            .switch_state_time = 0.2f,
            .overvoltage = 110.5f,
            .vt_ratio = 150.0f,
            .residual_voltage = 30.0f,
            .ro_direction = 1};
}

sim::ServiceSettings unitService() {
    return {.block_current = 600.0f,
            .battery_voltage = 24.5f,
            .pulse_time = 0.2f,
            .dropout_tio = 0.04f,
            .dropout_ti1 = 0.05f,
            .dropout_ti2 = 0.03f,
            .reclose_reset_time = 30.0f,
            .dropout_ts = 0.06f,
            .reclose_cycles = 2,
            .unit_number = 3,
            .InputFlags = 0x0155,
            .harmonic2_factor = 15,
            .ro_enable = 0,
            .service_option = 1,
            .high_current_enable = 1,
            .overvoltage_enable = 1,
            .auto_reset = 1};
}

// The sheet's settings file, filled by hand from the slot table with what the
// unit holds.
Slots sheetOfUnit() {
    Slots s{};
    const char name[] = "Trzy";
    for (int i = 0; i < 4; ++i) s[size_t(i)] = name[i];
    const sim::ProtectionSettings p = unitBank();
    const float protection[] = {p.earth_current,      p.earth_delay,     p.high_current,
                                p.high_current_delay, p.overcurrent,     p.overcurrent_delay,
                                p.asymmetry,          p.asymmetry_delay, p.ct_ratio,
                                p.switch_state_time,  p.vt_ratio,        p.overvoltage};
    for (int i = 0; i < 12; ++i) s[size_t(10 + i)] = protection[i];
    const sim::ServiceSettings v = unitService();
    const float service[] = {v.block_current, v.pulse_time,  v.reclose_reset_time, v.dropout_tio,
                             v.dropout_ti1,   v.dropout_ti2, v.dropout_ts};
    for (int i = 0; i < 7; ++i) s[size_t(22 + i)] = service[i];
    s[29] = v.reclose_cycles;
    s[30] = v.unit_number;
    s[34] = 1;  // bank
    s[36] = v.battery_voltage;
    for (int bit = 0; bit < 9; ++bit)
        s[size_t(37 + bit)] = (v.InputFlags >> bit) & 1 ? -1.0f : 0.0f;
    s[46] = v.harmonic2_factor;
    s[47] = v.high_current_enable;
    s[48] = v.overvoltage_enable;
    s[49] = v.ro_enable;
    s[50] = p.residual_voltage;
    s[51] = p.ro_direction;
    s[52] = v.auto_reset;
    s[124] = sumOf(s);
    return s;
}

}  // namespace

class CompareOnSim : public ShellOnSim {
  protected:
    void SetUp() override {
        ShellOnSim::SetUp();
        char pattern[] = "/tmp/wirak-compare-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        ShellOnSim::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string file(const std::string& name, const Slots& slots) {
        const std::string path = dir_ + "/" + name;
        writeBytes(path, bytesOf(slots));
        return path;
    }

    // The unit, the program on it, and its service record read on the service panel.
    void startUnit() {
        startSim(units({{.number = 3, .variant = 4, .name = "Trzy"}}));
        sim->withUnit(0, [](sim::UnitState& u) {
            u.banks[0] = unitBank();
            u.service = unitService();
            return 0;
        });
        startProgram(5, 3);
        ASSERT_TRUE(until([&] { return showsUnit("Trzy"); }));
        ASSERT_TRUE(until([] { return commandQueueCount() == 0 && !executionThreadsRunning(); }));
        operatorHand.press("Wrakl_v01.service");
        ASSERT_TRUE(until([] { return service_read_done == 1; }));
        ASSERT_TRUE(operatorHand.waitIdle());
    }

    // Presses a button and answers each file dialog it opens with the paths given.
    void pressChoosing(const std::string& button, const std::vector<std::string>& paths) {
        operatorHand.press(button);
        for (const std::string& path : paths) {
            PopupRequest request;
            ASSERT_TRUE(operatorHand.waitForPopup(kLong, &request)) << button;
            ASSERT_EQ(request.kind, PopupKind::FileSelect);
            EXPECT_EQ(request.file.filterList, "*.nst");
            EXPECT_EQ(describePopup(request), "popup file open " + quoteText(request.title) +
                                                  " name=\"*.nst\" filter=\"*.nst\" folder=\"\"");
            EXPECT_EQ(request.file.button, FileDialogButton::Load);
            operatorHand.answer({true, path});
        }
        ASSERT_TRUE(operatorHand.waitIdle());
    }

    // Rows by their value: 1 differs, 0 alike, -1 not compared.
    std::vector<std::string> rowsValued(int value) {
        std::vector<std::string> out;
        const int panel = settingsComparePanel;
        const auto& labels = settingsRowLabels();
        for (int r = 0; r < runtime().listItemCount(panel, kCmpRows); ++r)
            if (runtime().listItemValue(panel, kCmpRows, r) == value)
                out.push_back(labels.at(size_t(r)));
        return out;
    }
    std::string row(const std::string& label) {
        const auto& labels = settingsRowLabels();
        for (size_t r = 0; r < labels.size(); ++r)
            if (labels[r] == label)
                return runtime().listRow(settingsComparePanel, kCmpRows, int(r)).text;
        return {};
    }

    // Requests other than the status poll that the unit has received.
    size_t requestsToTheUnit() {
        size_t n = 0;
        for (const auto& f : sim->receivedFrames())
            n += f.outcome == sim::ReceiveOutcome::frame && f.code != kCmdStatus;
        return n;
    }

    std::string dir_;
};

TEST_F(CompareOnSim, AFileDifferingInTwoSettingsMarksExactlyThoseTwoRowsAndNothingIsSent) {
    startUnit();
    const size_t before = requestsToTheUnit();
    operatorHand.press("Wrakl_v01.compareSettings");
    ASSERT_TRUE(until([] {
        return settingsComparePanel >= 0 && runtime().isPanelVisible(settingsComparePanel);
    }));
    ASSERT_TRUE(operatorHand.waitIdle());
    // Before a file is chosen: the shown settings, nothing compared.
    const size_t count = settingsRowLabels().size();
    EXPECT_EQ(rowsValued(-1).size(), count);
    EXPECT_EQ(runtime()
                  .getText(settingsComparePanel, kCmpLeft)
                  .rfind("nastawy wyświetlane (jednostka 3", 0),
              0u);

    // The sheet as the unit holds it: every row compared, none differs.
    const Slots same = sheetOfUnit();
    pressChoosing("settingsCompare.withFile", {file("arkusz.nst", same)});
    EXPECT_EQ(rowsValued(0).size(), count) << runtime().getText(settingsComparePanel, kCmpSummary);
    EXPECT_EQ(runtime().getText(settingsComparePanel, kCmpSummary), "Nastawy zgodne.");
    EXPECT_EQ(runtime().getText(settingsComparePanel, kCmpRight), "plik arkusz.nst");

    // Io> and the drop-out time Ti> changed on the sheet: exactly those two rows.
    Slots two = same;
    two[10] = 12.5f;
    two[26] = 0.07f;
    two[124] = sumOf(two);
    pressChoosing("settingsCompare.withFile", {file("zmieniony.nst", two)});
    EXPECT_EQ(rowsValued(1), (std::vector<std::string>{"Prąd Io> [A]", "Czas odp.Ti> [s]"}));
    EXPECT_EQ(rowsValued(0).size(), count - 2);
    EXPECT_EQ(runtime().getText(settingsComparePanel, kCmpSummary), "Różnych nastaw: 2");
    EXPECT_EQ(row("Prąd Io> [A]"), "* Prąd Io> [A]             12.3           12.5");
    EXPECT_EQ(row("Czas odp.Ti> [s]"), "* Czas odp.Ti> [s]         0.05           0.07");
    EXPECT_EQ(runtime().listRow(settingsComparePanel, kCmpRows, 0).colour, -1);
    EXPECT_EQ(row("Nazwa"), "  Nazwa                    Trzy           Trzy");

    // Two files against each other.
    pressChoosing("settingsCompare.twoFiles", {file("a.nst", same), file("b.nst", two)});
    EXPECT_EQ(rowsValued(1), (std::vector<std::string>{"Prąd Io> [A]", "Czas odp.Ti> [s]"}));
    EXPECT_EQ(runtime().getText(settingsComparePanel, kCmpLeft), "plik a.nst");
    EXPECT_EQ(runtime().getText(settingsComparePanel, kCmpRight), "plik b.nst");

    // A file that is no settings file is refused and the comparison stays.
    Slots broken = two;
    broken[36] = 25.6f;  // checksum no longer matches
    pressChoosing("settingsCompare.withFile", {file("zly.nst", broken)});
    EXPECT_EQ(operatorHand.popups().back().request.title, "Komunikat - Wirak -");
    EXPECT_EQ(runtime().getText(settingsComparePanel, kCmpRight), "plik b.nst");

    // The printout: the marked rows and the count.
    operatorHand.press("settingsCompare.print");
    ASSERT_TRUE(operatorHand.waitForPopup(kLong));
    operatorHand.answer({true, {}});
    ASSERT_TRUE(operatorHand.waitIdle());
    const auto printouts = operatorHand.printouts();
    ASSERT_FALSE(printouts.empty());
    const std::string text = printouts.back().text;
    EXPECT_FALSE(printouts.back().panel);
    EXPECT_NE(text.find(" Lewa:  plik a.nst\n Prawa: plik b.nst\n"), std::string::npos);
    EXPECT_NE(text.find("\n* Prąd Io> [A]             12.3           12.5\n"), std::string::npos);
    EXPECT_NE(text.find("\n Różnych nastaw (*): 2\n"), std::string::npos);

    operatorHand.press("settingsCompare.close");
    ASSERT_TRUE(until([] { return settingsComparePanel < 0; }));
    EXPECT_EQ(requestsToTheUnit(), before) << "the comparison sends nothing to the unit";
}

TEST_F(CompareOnSim, WithoutTheServiceRecordOnlyTheProtectionSettingsAreCompared) {
    startSim(units({{.number = 3, .variant = 4, .name = "Trzy"}}));
    sim->withUnit(0, [](sim::UnitState& u) {
        u.banks[0] = unitBank();
        return 0;
    });
    startProgram(5, 3);
    ASSERT_TRUE(until([&] { return showsUnit("Trzy"); }));
    ASSERT_TRUE(operatorHand.waitIdle());
    operatorHand.press("Wrakl_v01.compareSettings");
    ASSERT_TRUE(until([] { return settingsComparePanel >= 0; }));
    ASSERT_TRUE(operatorHand.waitIdle());
    Slots sheet = sheetOfUnit();
    sheet[22] = 1.0f;  // a service value: cannot be told from a unit whose record was not read
    sheet[124] = sumOf(sheet);
    pressChoosing("settingsCompare.withFile", {file("arkusz.nst", sheet)});
    EXPECT_TRUE(rowsValued(1).empty());
    const std::vector<std::string> unknown = rowsValued(-1);
    EXPECT_EQ(unknown.size(), 24u);  // the service rows
    EXPECT_EQ(unknown.front(), "Blokada Zab.I>>");
    EXPECT_EQ(row("Prąd Iblok [A]"), "  Prąd Iblok [A]           —              1.0");
}
