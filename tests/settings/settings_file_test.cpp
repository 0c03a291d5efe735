// The settings file as the operator uses it, through the program's dialogs with
// no unit connected: what a save writes, slot by slot; what a file made by hand
// from the slot table loads into; which files are refused; and what a failed
// save leaves behind.

#include "settings/settings_file.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>

#include "settings/service_settings.h"
#include "settings/settings_record.h"
#include "tests/settings/nst_file.h"
#include "tests/shell/shell_fixture.h"
#include "ui/service_panel.h"

using namespace wirak;
using namespace wirak::test;
namespace fs = std::filesystem;

class SettingsFile : public ShellOnSim {
  protected:
    void SetUp() override {
        ShellOnSim::SetUp();
        char pattern[] = "/tmp/wirak-nst-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        files_ = pattern;
        startProgram(97, 5);  // no unit: port 97 is not there
        ASSERT_TRUE(until([&] { return shown("Error", "nie posiada portu"); }));
        ASSERT_TRUE(operatorHand.waitIdle());
    }
    void TearDown() override {
        ShellOnSim::TearDown();
        fs::remove_all(files_);
    }

    std::string file(const std::string& name) const { return files_ + "/" + name; }

    // The operator's action, waited for until its callback has returned.
    void act(long long event) {
        ASSERT_GT(event, 0);
        ASSERT_TRUE(runtime().waitForEvent(event, kLong));
    }
    void save(const std::string& path) {
        operatorHand.queueAnswer({true, path});
        act(operatorHand.press("Wrakl_v01.saveFile"));
    }
    void load(const std::string& path) {
        operatorHand.queueAnswer({true, path});
        act(operatorHand.press("Wrakl_v01.loadFile"));
    }
    std::string read(const std::string& name) { return operatorHand.read(name); }
    // The last message shown, as "title|text".
    std::string lastMessage() {
        const auto popups = operatorHand.popups();
        for (auto p = popups.rbegin(); p != popups.rend(); ++p)
            if (p->request.kind == PopupKind::Message)
                return p->request.title + "|" + p->request.text;
        return {};
    }
    size_t messages() {
        size_t n = 0;
        for (const auto& p : operatorHand.popups()) n += p.request.kind == PopupKind::Message;
        return n;
    }
    std::string panels() {
        return operatorHand.readPanel("Wrakl_v01") + operatorHand.readPanel("Serwis");
    }

    std::string files_;
};

TEST_F(SettingsFile, ASavedFileIsFiveHundredBytesWhoseSlotsHoldTheCollectedValues) {
    act(operatorHand.setText("Wrakl_v01.name", "Słup-12"));
    const std::pair<const char*, double> typed[] = {
        {"earthCurrent", 12.34},     {"earthDelay", 0.66},     {"highCurrent", 400.5},
        {"highCurrentDelay", 0.257}, {"overcurrent", 150.2},   {"overcurrentDelay", 0.35},
        {"asymmetry", 12.6},         {"asymmetryDelay", 0.26}, {"ctRatio", 40.04},
        {"switchStateTime", 0.26},   {"vtRatio", 150.0},       {"overvoltage", 110.56},
    };
    for (const auto& [name, value] : typed)
        act(operatorHand.setValue(std::string("Wrakl_v01.") + name, value));
    // Without a port the service panel opens editable.
    act(operatorHand.press("Wrakl_v01.service"));
    ASSERT_FALSE(runtime().isDimmed(servicePanel, kServiceBlockCurrent));
    const std::pair<const char*, double> serviceTyped[] = {
        {"blockCurrent", 600.04}, {"batteryVoltage", 24.6}, {"pulseTime", 0.2},
        {"recloseResetTime", 30}, {"dropoutTio", 0.04},     {"dropoutTi1", 0.05},
        {"dropoutTi2", 0.03},     {"dropoutTs", 0.06},      {"recloseCycles", 3},
        {"unitNumber", 12},       {"harmonic2", 15},        {"serviceOption", 1},
        {"autoReset", 1},         {"we3Active", 1},         {"we4Unblocked", 1},
        {"we7Unblocked", 1},
    };
    for (const auto& [name, value] : serviceTyped)
        act(operatorHand.setValue(std::string("Serwis.") + name, value));
    act(operatorHand.pick("Serwis.highCurrentBlock", 1));  // NIE
    act(operatorHand.pick("Serwis.overvoltageBlock", 0));  // TAK; Ro stays "???" (2)
    act(operatorHand.closePanel("Serwis"));

    save(file("ignored.nst"));  // the dialog's answer decides the name
    const auto popups = operatorHand.popups();
    const auto dialog = std::find_if(popups.begin(), popups.end(), [](const PopupRecord& p) {
        return p.request.kind == PopupKind::FileSelect;
    });
    ASSERT_NE(dialog, popups.end());
    EXPECT_EQ(dialog->request.file.title, "Zapis Nast. - Wrakl");
    EXPECT_EQ(dialog->request.file.proposedName, "Słup-12.nst");
    EXPECT_EQ(dialog->request.file.defaultPattern, "*.nst");
    EXPECT_TRUE(dialog->request.file.allowNewFolders);

    const std::string bytes = readBytes(file("ignored.nst"));
    ASSERT_EQ(bytes.size(), 500u);
    Slots expected{};
    const uint8_t name[] = {'S', 0xB3, 'u', 'p', '-', '1', '2'};
    for (int i = 0; i < 7; ++i) expected[i] = name[i];
    const float protection[] = {12.3f, 0.7f, 400.5f, 0.26f, 150.2f, 0.35f,
                                13.0f, 0.3f, 40.0f,  0.3f,  150.0f, 110.6f};
    for (int i = 0; i < 12; ++i) expected[10 + i] = protection[i];
    const float serviceFloats[] = {600.0f, 0.2f, 30.0f, 0.04f, 0.05f, 0.03f, 0.06f};
    for (int i = 0; i < 7; ++i) expected[22 + i] = serviceFloats[i];
    expected[29] = 3;
    expected[30] = 12;
    expected[31] = expected[32] = expected[33] = 1;  // shown as 1, collected so
    expected[34] = 1;                                // the bank of a program that read none
    expected[35] = 1;
    expected[36] = 24.6f;
    expected[37] = -1.0f;  // WE3 active
    expected[40] = -1.0f;  // WE4 not blocked
    expected[45] = -1.0f;  // WE7 not blocked
    expected[46] = 15;
    expected[47] = 1;
    expected[48] = 0;
    expected[49] = 2;  // "???" as it stood at start-up
    expected[50] = 0;  // the residual-voltage control as it stands (dimmed: variant 2)
    expected[51] = 0;
    expected[52] = 1;
    // 53-123: zeros in a program that has read no file.
    expected[124] = sumOf(expected);
    const Slots saved = slotsOf(bytes);
    for (int i = 0; i < 125; ++i) EXPECT_EQ(saved[i], expected[i]) << "slot " << i;
}

TEST_F(SettingsFile, AFileMadeFromTheSlotTableLoadsIntoTheControls) {
    writeBytes(file("Slup12.nst"), bytesOf(goldenSlots()));
    load(file("Slup12.nst"));
    // Two of the table's values are not what the program can keep: they are named.
    EXPECT_EQ(lastMessage(),
              "Komunikat| Odczyt danych z pliku - zmieniono wartości:\n"
              "  Wejścia: blokada WE4 = 2 -> TAK\n"
              "  Automatyczne kas. Dzi = 2 -> 0");
    const auto popups = operatorHand.popups();
    const auto dialog = std::find_if(popups.begin(), popups.end(), [](const PopupRecord& p) {
        return p.request.kind == PopupKind::FileSelect;
    });
    ASSERT_NE(dialog, popups.end());
    EXPECT_EQ(dialog->request.file.title, "Odczyt Nastawienia - Wirak");
    EXPECT_EQ(dialog->request.file.proposedName, "*.nst");
    EXPECT_EQ(dialog->request.file.button, FileDialogButton::Load);
    EXPECT_EQ(describePopup(dialog->request),
              "popup file open \"Odczyt Nastawienia - Wirak\" name=\"*.nst\" filter=\"*.nst\" "
              "folder=\"\"");

    EXPECT_EQ(text(kMainName), "Słup-12");
    const std::pair<const char*, const char*> main[] = {
        {"earthCurrent", "12.3"},
        {"earthDelay", "0.7"},
        {"highCurrent", "400.5"},
        {"highCurrentDelay", "0.07"},
        {"overcurrent", "150.2"},
        {"overcurrentDelay", "0.35"},
        {"asymmetry", "13.0"},
        {"asymmetryDelay", "2.50"},
        {"ctRatio", "40.00"},
        {"switchStateTime", "0.20"},
        {"vtRatio", "150.00"},
        {"overvoltage", "110.50"},
        {"residualVoltage", "30.00"},
        {"roDirection", "1 \"Ro>\""},
        {"bank", "1 \"Bank 2\""},
        {"variant", "\"3\""},
        {"fromFile", "1"},
        {"settingsSource", "\"Nastawy: plik Slup12.nst\""},
    };
    for (const auto& [name, reading] : main)
        EXPECT_EQ(read(std::string("Wrakl_v01.") + name), reading) << name;

    // The service panel shows the file's record and the file's unit number.
    act(operatorHand.press("Wrakl_v01.service"));
    const std::pair<const char*, const char*> serviceShown[] = {
        {"blockCurrent", "600.0"},
        {"batteryVoltage", "24.6"},
        {"pulseTime", "0.2"},
        {"recloseResetTime", "30.0"},
        {"dropoutTio", "0.04"},
        {"dropoutTi1", "0.05"},
        {"dropoutTi2", "0.03"},
        {"dropoutTs", "0.06"},
        {"recloseCycles", "2"},
        {"unitNumber", "12"},
        {"harmonic2", "15"},
        {"serviceOption", "1"},
        {"autoReset", "0"},
        {"highCurrentBlock", "1 \"NIE\""},
        {"overvoltageBlock", "0 \"TAK\""},
        {"roBlock", "1 \"NIE\""},
        {"we3Active", "1"},
        {"we3Unblocked", "0"},
        {"we4Active", "1"},
        {"we4Unblocked", "0"},
        {"we5Active", "1"},
        {"we6Active", "0"},
        {"we6Unblocked", "1"},
        {"we7Active", "0"},
        {"we7Unblocked", "1"},
        {"aux1", "1"},
        {"aux2", "1"},
        {"aux3", "1"},
    };
    for (const auto& [name, reading] : serviceShown)
        EXPECT_EQ(read(std::string("Serwis.") + name), reading) << name;
    EXPECT_EQ(service.InputFlags, 0x0155);  // WE7 active (slot 44) is bit 7, its blocking bit 8
    EXPECT_EQ(file_unit_number, 12);
    EXPECT_EQ(settings_from_file, 1u);
}

TEST_F(SettingsFile, SlotsBeyondTheSettingsAndTheServiceRecordSurviveALoadAndTheNextSave) {
    Slots golden = goldenSlots();
    writeBytes(file("in.nst"), bytesOf(golden));
    load(file("in.nst"));
    save(file("out.nst"));  // the service panel was never opened
    const Slots out = slotsOf(readBytes(file("out.nst")));
    for (int i = 53; i < 124; ++i) EXPECT_EQ(out[i], golden[i]) << "slot " << i;
    for (int i = 22; i <= 30; ++i) EXPECT_EQ(out[i], golden[i]) << "slot " << i;
    for (int i = 37; i <= 49; ++i)  // the flag slots come back as -1.0 or 0.0
        EXPECT_EQ(out[i], i >= 46 ? golden[i] : (lowByte(golden[i]) & 1 ? -1.0f : 0.0f)) << i;
    EXPECT_EQ(out[36], 24.6f);  // the battery voltage as stored, at its 0.1
    EXPECT_EQ(out[34], 2.0f);
    EXPECT_EQ(out[124], sumOf(out));
}

TEST_F(SettingsFile, TheResidualVoltageTellsAVariantTwoFileFromALaterOne) {
    struct Case {
        float residual;
        const char* variant;
        const char* direction;
        uint8_t roEnable;
        const char* residualShown;
        uint8_t autoReset;
    } cases[] = {
        {4.9f, "\"2\"", "2 \"???\"", 2, "0.00", 1},  // slots 51 and 52 are not read
        {5.0f, "\"3\"", "0 \"Ro<\"", 1, "5.00", 0},
    };
    for (const Case& c : cases) {
        service.auto_reset = 1;
        Slots s = goldenSlots();
        s[50] = c.residual;
        s[51] = 0;
        s[52] = 0;
        s[124] = sumOf(s);
        writeBytes(file("v.nst"), bytesOf(s));
        load(file("v.nst"));
        EXPECT_EQ(read("Wrakl_v01.variant"), c.variant) << c.residual;
        EXPECT_EQ(read("Wrakl_v01.roDirection"), c.direction) << c.residual;
        EXPECT_EQ(read("Wrakl_v01.residualVoltage"), c.residualShown) << c.residual;
        EXPECT_EQ(service.ro_enable, c.roEnable) << c.residual;
        EXPECT_EQ(service.auto_reset, c.autoReset) << c.residual;
    }
}

// A value the program cannot keep is loaded as the nearest it can and named in
// the load's one message; a file whose values all fit says it was read well.
TEST_F(SettingsFile, ALoadNamesEveryValueItHadToChangeAndToWhat) {
    Slots clean = goldenSlots();
    clean[40] = 0;  // the table's two values that do not fit
    clean[52] = 0;
    clean[124] = sumOf(clean);
    writeBytes(file("clean.nst"), bytesOf(clean));
    load(file("clean.nst"));
    EXPECT_EQ(lastMessage(), "Komunikat| Odczyt danych z pliku - poprawny");

    struct Case {
        std::vector<std::pair<int, float>> slots;
        std::vector<std::string> named;
        const char* control;  // where the value lands, and what it shows
        const char* shows;
    } cases[] = {
        {{{10, 1e30f}}, {"Prąd Io> [A] = 1e+30 -> 1000.0"}, "Wrakl_v01.earthCurrent", "1000.0"},
        {{{11, -50.0f}}, {"Czas opz. to> [s] = -50 -> 0.0"}, "Wrakl_v01.earthDelay", "0.0"},
        {{{50, 2e6f}},
         {"Nap. Uo> [V] = 2000000 -> 100000.00"},
         "Wrakl_v01.residualVoltage",
         "100000.00"},
        {{{36, 1e12f}},
         {"Nap. zn. akum. [V] = 1e+12 -> 10000.0"},
         "Serwis.batteryVoltage",
         "10000.0"},
        {{{22, -5.0f}}, {"Prąd Iblok [A] = -5 -> 0.0"}, "Serwis.blockCurrent", "0.0"},
        {{{29, -1.0f}}, {"Liczba cykli SPZ = -1 -> 255"}, "Serwis.recloseCycles", "255"},
        {{{29, 2.5f}}, {"Liczba cykli SPZ = 2.5 -> 2"}, "Serwis.recloseCycles", "2"},
        {{{30, 300.0f}}, {"Numer Wiraka = 300 -> 44"}, "Serwis.unitNumber", "44"},
        {{{34, 3.0f}}, {"Bank nastaw = 3 -> Bank 1"}, "Wrakl_v01.bank", "0 \"Bank 1\""},
        {{{34, 0.0f}}, {"Bank nastaw = 0 -> Bank 1"}, "Wrakl_v01.bank", "0 \"Bank 1\""},
        {{{44, 3.0f}}, {"Wejścia: stan aktywny WE7 = 3 -> 1"}, "Serwis.we7Active", "1"},
        {{{51, 4.0f}}, {"Zab. kierunkowe Ro = 4 -> ???"}, "Wrakl_v01.roDirection", "2 \"???\""},
        {{{52, 2.0f}}, {"Automatyczne kas. Dzi = 2 -> 0"}, "Serwis.autoReset", "0"},
        {{{3, 2000.0f}},
         {"Nazwa zabezpieczenia (znak 4) = 2000 -> 208"},
         "Wrakl_v01.name",
         "\"SłuĐ-12\""},
        // Several values in one message, a line each.
        {{{14, 20000.0f}, {47, -3.0f}},
         {"Prąd I> [A] = 20000 -> 10000.0", "Blokada Zab. I>> = -3 -> 253"},
         "Serwis.highCurrentBlock",
         "2 \"???\""},
    };
    act(operatorHand.press("Wrakl_v01.service"));  // the service panel shows what a load takes
    for (const Case& c : cases) {
        Slots s = clean;
        for (const auto& [slot, value] : c.slots) s[size_t(slot)] = value;
        s[124] = sumOf(s);
        writeBytes(file("bad.nst"), bytesOf(s));
        load(file("bad.nst"));
        std::string expected = "Komunikat| Odczyt danych z pliku - zmieniono wartości:";
        for (const std::string& line : c.named) expected += "\n  " + line;
        EXPECT_EQ(lastMessage(), expected) << c.control;
        EXPECT_EQ(read(c.control), c.shows) << c.control;
    }
}

TEST_F(SettingsFile, AFileThatIsNotASettingsFileIsRefusedAndChangesNothing) {
    const Slots good = goldenSlots();
    writeBytes(file("good.nst"), bytesOf(good));
    load(file("good.nst"));
    const std::string before = panels();

    Slots changed = good;
    changed[36] = 25.6f;  // without a new checksum
    Slots changedBeyond = good;
    changedBeyond[100] = 1.0f;
    Slots withNan = good;
    withNan[5] = std::numeric_limits<float>::quiet_NaN();
    withNan[124] = sumOf(withNan);
    Slots withInfinity = good;
    withInfinity[60] = std::numeric_limits<float>::infinity();
    withInfinity[124] = sumOf(withInfinity);  // the sum is infinite too and would match
    const std::string whole = bytesOf(good);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a value changed", bytesOf(changed)},
        {"a slot beyond the settings changed", bytesOf(changedBeyond)},
        {"empty", ""},
        {"499 bytes", whole.substr(0, 499)},
        {"501 bytes", whole + '\0'},
        {"a NaN", bytesOf(withNan)},
        {"an infinity", bytesOf(withInfinity)},
    };
    for (const Case& c : cases) {
        writeBytes(file("bad.nst"), c.bytes);
        const size_t shownBefore = messages();
        load(file("bad.nst"));
        EXPECT_EQ(messages(), shownBefore + 1) << c.what;
        EXPECT_EQ(lastMessage(), "Komunikat - Wirak -| Błąd odczytu danych z Pliku !!!") << c.what;
        EXPECT_EQ(panels(), before) << c.what;
    }
    // A folder is no file either, and the message says what it is.
    load(files_);
    EXPECT_EQ(lastMessage(), "Komunikat - Wirak -| Błąd odczytu danych z Pliku !!!\n" + files_ +
                                 ": To folder, a nie zwykły plik");

    // Nor did a refused file reach the image: the next save has the good file's slots.
    save(file("after.nst"));
    const Slots after = slotsOf(readBytes(file("after.nst")));
    for (int i = 53; i < 124; ++i) EXPECT_EQ(after[i], good[i]) << "slot " << i;
}

TEST_F(SettingsFile, AnExistingFileIsReplacedOnlyWhenTheOperatorSaysSo) {
    writeBytes(file("Wraklv1.nst"), "old");
    operatorHand.queueAnswer({false, {}});  // a cancelled dialog: nothing happens
    act(operatorHand.press("Wrakl_v01.saveFile"));
    EXPECT_EQ(readBytes(file("Wraklv1.nst")), "old");
    operatorHand.queueAnswer({true, file("Wraklv1.nst")});
    operatorHand.queueAnswer({false, {}});  // "no" to the question
    act(operatorHand.press("Wrakl_v01.saveFile"));
    EXPECT_EQ(readBytes(file("Wraklv1.nst")), "old");
    const auto popups = operatorHand.popups();
    ASSERT_GE(popups.size(), 2u);
    EXPECT_EQ(popups.back().request.kind, PopupKind::YesNo);
    EXPECT_EQ(popups.back().request.title, "Uwaga !!!");
    EXPECT_EQ(
        popups.back().request.text,
        " ==== Plik o padanej nazwie już istnieje ====\n                         Zmienić ???");

    operatorHand.queueAnswer({true, file("Wraklv1.nst")});
    operatorHand.queueAnswer({true, {}});
    act(operatorHand.press("Wrakl_v01.saveFile"));
    EXPECT_EQ(readBytes(file("Wraklv1.nst")).size(), 500u);
}

TEST_F(SettingsFile, ASaveThatCannotBeWrittenIsReportedAndLeavesNoPartialFile) {
    writeBytes(file("old.nst"), "old settings");
    const std::string readOnly = file("tylko-odczyt");
    fs::create_directory(readOnly);
    ::chmod(readOnly.c_str(), 0555);
    const std::string unwritable = (::geteuid() == 0 ? "/sys" : readOnly) + "/Slup12.nst";

    struct Case {
        const char* what;
        std::string path;
        bool full;
    } cases[] = {
        {"missing folder", file("brak/Slup12.nst"), false},
        {"folder that cannot be written", unwritable, false},
        {"full device", file("old.nst"), true},
    };
    for (const Case& c : cases) {
        struct rlimit saved {};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        auto handler = ::signal(SIGXFSZ, SIG_IGN);
        if (c.full) {  // the device takes no more than 100 bytes of a file
            struct rlimit small = saved;
            small.rlim_cur = 100;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        operatorHand.queueAnswer({true, c.path});
        if (c.full) operatorHand.queueAnswer({true, {}});  // yes, replace it
        act(operatorHand.press("Wrakl_v01.saveFile"));
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, handler);

        // The message names the file (or the temporary beside it) and the system's reason.
        const std::string message = lastMessage();
        EXPECT_EQ(message.rfind("Komunikat - Wirak -| Błąd zapisu danych do Pliku !!!\n", 0), 0u)
            << c.what << ": " << message;
        EXPECT_NE(message.find(fs::path(c.path).filename().string()), std::string::npos)
            << c.what << ": " << message;
        if (!c.full) {
            EXPECT_FALSE(fs::exists(c.path)) << c.what;
        }
    }
    EXPECT_EQ(readBytes(file("old.nst")), "old settings");
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(files_)) left.insert(e.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"old.nst", "tylko-odczyt"}));
    fs::permissions(readOnly, fs::perms::owner_all, fs::perm_options::add);
}

TEST(SettingsImage, LowBytesOfTruncatedValuesAndTheSinglePrecisionChecksum) {
    struct Case {
        float value;
        uint8_t low;
    } cases[] = {
        {-1.0f, 0xFF},
        {1.0f, 1},
        {2.0f, 2},
        {24.6f, 24},
        {255.9f, 255},
        {256.0f, 0},
        {300.0f, 44},
        {-2.5f, 0xFE},
        {-0.5f, 0},
        {-255.0f, 1},
        {3.0e9f, 0x00},
        {2147483904.0f + 65.0f * 256, 0x00},
        {4294967296.0f + 4096, 0x00},  // past 32 bits the value wraps
    };
    for (const Case& c : cases) EXPECT_EQ(lowByte(c.value), c.low) << c.value;

    // The running sum is single precision: a one added to 1e8 is lost each time.
    float s[125] = {};
    s[0] = 1.0e8f;
    for (int i = 1; i < 9; ++i) s[i] = 1.0f;
    EXPECT_EQ(settingsChecksum(s), 1.0e8f);
    s[124] = settingsChecksum(s);
    float back[125];
    EXPECT_TRUE(readSettingsFileBytes(settingsFileBytes(s), back));
    s[124] = 1.0e8f + 8.0f;  // what a double sum would give
    EXPECT_FALSE(readSettingsFileBytes(settingsFileBytes(s), back));
}

// The program killed while it saves a settings file leaves the old file or the
// new one, never a mixture or a stump.
TEST(SettingsImage, ASaveKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
    char pattern[] = "/tmp/wirak-kill-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern, path = folder + "/Slup12.nst";
    Slots a = goldenSlots(), b = goldenSlots();
    b[10] = 99.9f;
    a[124] = sumOf(a);
    b[124] = sumOf(b);
    std::copy(a.begin(), a.end(), SettingsImage);
    ASSERT_TRUE(writeSettingsFile(path, nullptr));

    std::mt19937 random(7);
    int interrupted = 0;  // kills that left a temporary behind: they landed inside a save
    for (int round = 0; round < 500 && interrupted < 5; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) {
                const Slots& next = i % 2 ? a : b;
                std::copy(next.begin(), next.end(), SettingsImage);
                writeSettingsFile(path, nullptr);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const std::string now = readBytes(path);
        ASSERT_TRUE(now == bytesOf(a) || now == bytesOf(b)) << "round " << round;
        for (const auto& e : fs::directory_iterator(folder)) {
            if (e.path() == path) continue;
            ++interrupted;
            fs::remove(e.path());
        }
    }
    EXPECT_GE(interrupted, 1);
    fs::remove_all(folder);
}
