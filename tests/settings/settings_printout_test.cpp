// The settings printout, line by line: what each byte of the service record
// prints, and whole printouts of a unit's settings and of a settings file,
// made through the print button against a simulated unit.

#include "settings/settings_printout.h"

#include "settings/service_settings.h"
#include "settings/settings_record.h"
#include "tests/settings/nst_file.h"
#include "tests/shell/shell_fixture.h"
#include "ui/service_panel.h"

using namespace wirak;
using namespace wirak::test;

namespace {

// The protection lines of the unit set up below, as printed.
const std::string kUnitProtection =
    " Przekładnik Pradowy      = 40.0\n"
    " Przekładnik Nap.         = 150.0\n"
    " Stan Rozłacznika.ts[ s ] = 0.2\n\n"
    " Zab. U>            [ V ] = 110.5\n\n"
    " Prąd  Io>          [ A ] = 12.3\n"
    " Czas opz. to>      [ s ] = 0.7\n\n"
    " Prąd  I>>           [ A ] = 400.5\n"
    " Czas opz. t>>      [ s ] = 0.07\n\n"
    " Prąd  I>            [ A ] = 150.2\n"
    " Czas opz. t>       [ s ] = 0.35\n\n"
    " Asymetria  Ia>     [ % ] = 13.0\n"
    " Czas opz. ta>      [ s ] = 2.5\n\n"
    " Nap. Uo>           [ V ] = 30.0\n"
    " Zab. Kierunkowe Ro    = Ro>\n\n";

// The inputs of InputFlags 0x0155: WE3, WE4 and WE5 active, WE3 and WE4 blocked.
const std::string kInputs0155 =
    " Stan Aktywny WE3     = 1\n"
    " Blokada WE3           = TAK\n\n"
    " Stan Aktywny WE4     = 1\n"
    " Blokada WE4           = TAK\n\n"
    " Stan Aktywny WE5      = 1\n"
    " Sterowanie Lokalne\n\n"
    " Stan Aktywny WE6     = 0\n"
    " Blokada WE6           = NIE\n\n"
    " Stan Aktywny WE7     = 0\n"
    " Blokada WE7           = NIE\n\n";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST(SettingsPrintout, EachByteOfTheRecordPrintsItsText) {
    struct Case {
        const char* what;
        void (*set)(PrintoutValues&);
        const char* line;
    } cases[] = {
        {"Ro<", [](PrintoutValues& v) { v.ro_direction = 0; }, " Zab. Kierunkowe Ro    = Ro<\n\n"},
        {"Ro>", [](PrintoutValues& v) { v.ro_direction = 1; }, " Zab. Kierunkowe Ro    = Ro>\n\n"},
        {"direction 2", [](PrintoutValues& v) { v.ro_direction = 2; },
         " Zab. Kierunkowe Ro    = ???\n\n"},
        {"direction 7", [](PrintoutValues& v) { v.ro_direction = 7; },
         " Zab. Kierunkowe Ro    = ???\n\n"},
        {"I>> 0", [](PrintoutValues& v) { v.service.high_current_enable = 0; },
         " Blokada Zab.I>>       = TAK\n\n"},
        {"I>> 2", [](PrintoutValues& v) { v.service.high_current_enable = 2; },
         " Blokada Zab.I>>       = NIE\n\n"},
        {"U> 0", [](PrintoutValues& v) { v.service.overvoltage_enable = 0; },
         " Blokada Zab.U>        = TAK\n\n"},
        {"U> 1", [](PrintoutValues& v) { v.service.overvoltage_enable = 1; },
         " Blokada Zab.U>        = NIE\n\n"},
        {"U> 2", [](PrintoutValues& v) { v.service.overvoltage_enable = 2; },
         " Blokada Zab.U>        = ???\n\n"},
        {"Ro 0", [](PrintoutValues& v) { v.service.ro_enable = 0; },
         " Blokada Zab.Ro        = TAK\n\n"},
        {"Ro 1", [](PrintoutValues& v) { v.service.ro_enable = 1; },
         " Blokada Zab.Ro        = NIE\n\n"},
        {"Ro 9", [](PrintoutValues& v) { v.service.ro_enable = 9; },
         " Blokada Zab.Ro        = ???\n\n"},
        {"auto reset 0", [](PrintoutValues& v) { v.service.auto_reset = 0; },
         " Automatyczne kas. Dzi = NIE\n\n"},
        {"auto reset 5", [](PrintoutValues& v) { v.service.auto_reset = 5; },
         " Automatyczne kas. Dzi = TAK\n\n"},
        {"inputs 0x0155", [](PrintoutValues& v) { v.service.InputFlags = 0x0155; },
         kInputs0155.c_str()},
        {"unit number", [](PrintoutValues& v) { v.unitNumber = 213; },
         " Numer - Wirak -       = 213\n"},
    };
    for (const Case& c : cases) {
        PrintoutValues v;
        v.withService = true;
        c.set(v);
        EXPECT_TRUE(contains(settingsPrintout(v), c.line)) << c.what;
    }
    // Without service settings the text ends with the direction.
    PrintoutValues plain;
    plain.name = "Wraklv1";
    plain.bankLabel = "Bank 1";
    const std::string text = settingsPrintout(plain);
    EXPECT_EQ(text.rfind("\n\n  ========== Nastawy - Wirak - /Wraklv1 Bank 1/ ==========\n\n", 0),
              0u);
    EXPECT_FALSE(contains(text, "Serwisowe"));
    EXPECT_TRUE(text.ends_with(" Zab. Kierunkowe Ro    = Ro<\n\n"));
}

class PrintoutOnSim : public ShellOnSim {
  protected:
    void SetUp() override {
        ShellOnSim::SetUp();
        startSim(units({{.number = 5, .variant = 4, .name = "S\xB3up-12"}}));  // Windows-1250
        sim->withUnit(0, [](sim::UnitState& u) {
            u.banks[0] = {.earth_current = 12.3f,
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
            sim::ServiceSettings& s = u.service;
            s = {.block_current = 600.0f,
                 .battery_voltage = 24.5f,
                 .pulse_time = 0.2f,
                 .dropout_tio = 0.04f,
                 .dropout_ti1 = 0.05f,
                 .dropout_ti2 = 0.03f,
                 .reclose_reset_time = 30.0f,
                 .dropout_ts = 0.06f,
                 .reclose_cycles = 2,
                 .unit_number = 5,
                 .InputFlags = 0x0155,
                 .harmonic2_factor = 15,
                 .ro_enable = 1,  // a variant-4 unit's byte counts as 0
                 .service_option = 1,
                 .high_current_enable = 2,
                 .overvoltage_enable = 2,
                 .auto_reset = 1};
            return 0;
        });
        startProgram(5, 5);
        ASSERT_TRUE(until([&] { return showsUnit("Słup-12"); }));
        char pattern[] = "/tmp/wirak-print-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        files_ = pattern;
        ::setenv("XDG_RUNTIME_DIR", files_.c_str(), 1);
    }
    void TearDown() override {
        ShellOnSim::TearDown();
        std::filesystem::remove_all(files_);
    }

    // Presses the print button, chooses a printer and returns what was printed.
    std::string print() {
        const size_t before = operatorHand.printouts().size();
        operatorHand.queueAnswer({true, {}});
        const long long pressed = operatorHand.press("Wrakl_v01.print");
        EXPECT_TRUE(runtime().waitForEvent(pressed, kLong));
        const auto printouts = operatorHand.printouts();
        EXPECT_EQ(printouts.size(), before + 2);  // the panel image, then the text
        if (printouts.size() != before + 2) return {};
        EXPECT_TRUE(printouts[before].panel);
        EXPECT_EQ(printouts[before].panelName, "Wrakl_v01");
        // The panel's image is a scratch file: in the run-time folder, not the current one.
        EXPECT_EQ(printouts[before].outputFile, files_ + "/wirak/Ptmp.pzd");
        EXPECT_FALSE(printouts[before + 1].panel);
        return printouts[before + 1].text;
    }

    std::string files_;
};

TEST_F(PrintoutOnSim, AUnitsSettingsPrintWithTheServiceSectionOnceItWasRead) {
    const std::string heading =
        "\n\n  ========== Nastawy - Wirak - /Słup-12 Bank 1/ ==========\n\n";
    EXPECT_EQ(print(), heading + kUnitProtection);

    operatorHand.press("Wrakl_v01.service");
    ASSERT_TRUE(until([&] {
        return service_read_done == 1 && !runtime().isDimmed(servicePanel, kServiceBlockCurrent);
    }));
    EXPECT_EQ(print(), heading + kUnitProtection +
                           "\n\n  ==========  Nastawy Serwisowe  ==========\n\n"
                           " Blokada Zab.I>>       = NIE\n\n"
                           " Blokada Zab.U>        = ???\n\n"
                           " Blokada Zab.Ro        = TAK\n\n"
                           " Prąd Iblok     [ A ] = 600.0\n"
                           " Nap.Zn.Akum.   [ V ] = 24.5\n"
                           " Czas imp.Twd   [ s ] = 0.2\n"
                           " Czas KasSPZ    [ s ] = 30.0\n\n"
                           " Czas odp.Tio   [ s ] = 0.04\n"
                           " Czas odp.Ti>   [ s ] = 0.05\n"
                           " Czas odp.Ti>>  [ s ] = 0.03\n"
                           " Czas odp.Ts    [ s ] = 0.06\n\n"
                           " Wsp. hamowania 2h    = 15\n\n" +
                           kInputs0155 +
                           " Liczba Cykli SPZ     = 2\n"
                           " Numer - Wirak -       = 5\n"
                           " Automatyczne kas. Dzi = TAK\n\n");
}

TEST_F(PrintoutOnSim, ASettingsFilePrintsFromTheFileWithItsUnitNumber) {
    writeBytes(files_ + "/Slup12.nst", bytesOf(goldenSlots()));
    operatorHand.queueAnswer({true, files_ + "/Slup12.nst"});
    ASSERT_TRUE(runtime().waitForEvent(operatorHand.press("Wrakl_v01.loadFile"), kLong));
    ASSERT_EQ(settings_from_file, 1u);

    EXPECT_EQ(print(),
              "\n\n  ========== Odczyt Nastaw - Wirak - /Słup-12 Bank 2/ z Pliku ==========\n\n" +
                  kUnitProtection +
                  "\n\n  ==========  Nastawy Serwisowe  ==========\n\n"
                  " Blokada Zab.I>>       = NIE\n\n"
                  " Blokada Zab.U>        = TAK\n\n"
                  " Blokada Zab.Ro        = NIE\n\n"
                  " Prąd Iblok     [ A ] = 600.0\n"
                  " Nap.Zn.Akum.   [ V ] = 24.6\n"
                  " Czas imp.Twd   [ s ] = 0.2\n"
                  " Czas KasSPZ    [ s ] = 30.0\n\n"
                  " Czas odp.Tio   [ s ] = 0.04\n"
                  " Czas odp.Ti>   [ s ] = 0.05\n"
                  " Czas odp.Ti>>  [ s ] = 0.03\n"
                  " Czas odp.Ts    [ s ] = 0.06\n\n"
                  " Wsp. hamowania 2h    = 15\n\n" +
                  kInputs0155 +
                  " Liczba Cykli SPZ     = 2\n"
                  " Numer - Wirak -       = 12\n"
                  " Automatyczne kas. Dzi = NIE\n\n");
}

TEST_F(PrintoutOnSim, ACancelledPrinterChoicePrintsNothingAndAFailedPrintIsReported) {
    operatorHand.queueAnswer({false, {}});
    ASSERT_TRUE(runtime().waitForEvent(operatorHand.press("Wrakl_v01.print"), kLong));
    EXPECT_TRUE(operatorHand.printouts().empty());
    const auto popups = operatorHand.popups();
    ASSERT_FALSE(popups.empty());
    EXPECT_EQ(popups.back().request.kind, PopupKind::PrintDialog);

    operatorHand.setTextPrintsFail(true);
    operatorHand.queueAnswer({true, {}});
    ASSERT_TRUE(runtime().waitForEvent(operatorHand.press("Wrakl_v01.print"), kLong));
    EXPECT_TRUE(shown("Uwaga", "--- Błąd Wydruku ---"));
}
