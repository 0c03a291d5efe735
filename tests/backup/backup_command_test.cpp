// `wirak --backup` end to end: the real executable against simulated units on a
// radio line and on an RS485 bus. Every file a whole unit's backup leaves is
// read back with the program's own readers and set against what the simulated
// unit holds; a silent unit and one that falls silent half way are reported and
// the others saved; a second backup names what changed; a kill leaves only
// whole files behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backup/backup_files.h"
#include "platform/cp1250.h"
#include "registers/comtrade.h"
#include "registers/criteria_file_format.h"
#include "registers/criteria_register.h"
#include "registers/event_file.h"
#include "registers/event_texts.h"
#include "settings/settings_compare.h"
#include "settings/settings_file.h"
#include "settings/settings_record.h"
#include "sim/simulator.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace wirak;

namespace {

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The program as the timer starts it: standard output into a file.
class BackupCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("wirak-backup-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        for (const char* d : {"ports", "run", "state", "config", "out"})
            fs::create_directories(root_ / d);
        ::setenv("WIRAK_PORT_DIR", (root_ / "ports").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    }
    void TearDown() override {
        if (sim_) sim_->stop();
        fs::remove_all(root_);
    }

    void startSim(sim::LineKind line, std::vector<sim::UnitSpec> units) {
        sim::Options o;
        o.line = line;
        o.units = std::move(units);
        sim_ = std::make_unique<sim::Simulator>(o);
        std::string error;
        ASSERT_TRUE(sim_->start(&error)) << error;
        ASSERT_TRUE(sim_->linkPort(5, (root_ / "ports").string(), &error)) << error;
    }

    pid_t spawn(const std::string& units, const std::vector<std::string>& more = {}) {
        const std::string out = (root_ / "stdout.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::vector<std::string> words{
            WIRAK_EXECUTABLE, "--backup", folder().string(), "--port", "5", "--units", units};
        words.insert(words.end(), more.begin(), more.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        EXPECT_EQ(::posix_spawn(&pid, WIRAK_EXECUTABLE, &actions, nullptr, argv.data(), environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // Runs a backup to its end; the exit status.
    int backup(const std::string& units, const std::vector<std::string>& more = {}) {
        const pid_t pid = spawn(units, more);
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string printed() { return slurp(root_ / "stdout.txt"); }
    fs::path folder() const { return root_ / "out"; }

    // The run folders of a unit, oldest first.
    std::vector<fs::path> runs(int unit) {
        std::vector<fs::path> out;
        for (const auto& u : fs::directory_iterator(folder()))
            if (u.is_directory() &&
                u.path().filename().string().rfind(std::to_string(unit) + "_", 0) == 0)
                for (const auto& r : fs::directory_iterator(u.path())) out.push_back(r.path());
        std::sort(out.begin(), out.end());
        return out;
    }

    sim::UnitState unit(size_t index) {
        return sim_->withUnit(index, [](sim::UnitState& u) { return u; });
    }

    fs::path root_;
    std::unique_ptr<sim::Simulator> sim_;
};

// The unit's own records as the program keeps them.
ProtectionSettings programBank(const sim::UnitState& u, int bank) {
    const sim::ProtectionSettings& s = u.banks[static_cast<size_t>(bank - 1)];
    ProtectionSettings p;
    p.earth_current = s.earth_current;
    p.overcurrent = s.overcurrent;
    p.high_current = s.high_current;
    p.asymmetry = s.asymmetry;
    p.earth_delay = s.earth_delay;
    p.high_current_delay = s.high_current_delay;
    p.overcurrent_delay = s.overcurrent_delay;
    p.asymmetry_delay = s.asymmetry_delay;
    p.ct_ratio = s.ct_ratio;
    p.switch_state_time = s.switch_state_time;
    p.overvoltage = s.overvoltage;
    p.vt_ratio = s.vt_ratio;
    p.residual_voltage = s.residual_voltage;
    p.ro_direction = s.ro_direction;
    p.variant = static_cast<uint8_t>(u.variant);
    p.bank = static_cast<uint8_t>(bank);
    // A unit below variant 3 sends no residual voltage or direction: the
    // program keeps its own values for them.
    if (u.variant < 3) {
        p.residual_voltage = ProtectionSettings{}.residual_voltage;
        p.ro_direction = 2;
    }
    return p;
}

ServiceSettings programService(const sim::UnitState& u) {
    const sim::ServiceSettings& s = u.service;
    ServiceSettings p;
    p.block_current = s.block_current;
    p.battery_voltage = s.battery_voltage;
    p.pulse_time = s.pulse_time;
    p.dropout_tio = s.dropout_tio;
    p.dropout_ti1 = s.dropout_ti1;
    p.dropout_ti2 = s.dropout_ti2;
    p.reclose_reset_time = s.reclose_reset_time;
    p.dropout_ts = s.dropout_ts;
    p.reclose_cycles = s.reclose_cycles;
    p.unit_number = s.unit_number;
    p.InputFlags = s.InputFlags;
    p.harmonic2_factor = s.harmonic2_factor;
    p.aux_flag_1 = s.aux_flag_1;
    p.aux_flag_2 = s.aux_flag_2;
    p.ro_enable = s.ro_enable;
    p.service_option = s.service_option;
    p.high_current_enable = s.high_current_enable;
    p.overvoltage_enable = s.overvoltage_enable;
    p.auto_reset = s.auto_reset;
    // As the program takes a service record: the Ro blocking only from a
    // variant-3 unit.
    if (u.variant != 3) p.ro_enable = 0;
    return p;
}

// The unit's events oldest first, as the event list shows them.
void expectedEvents(const sim::UnitState& u, std::vector<std::string>* items,
                    std::vector<uint8_t>* codes) {
    const sim::EventRing& ring = u.events;
    const int n = ring.size();
    const int first = ring.EventWrapped ? ring.EventCount : 0;
    for (int i = 0; i < n; ++i) {
        const sim::EventRecord& r = ring.records[static_cast<size_t>((first + i) % 256)];
        EventRecord e;
        std::copy(r.time.begin(), r.time.end(), e.time);
        e.code = r.code;
        if (const auto lines = eventLines(e)) {
            items->push_back(lines->time);
            items->push_back(lines->text);
            codes->push_back(e.code);
        }
    }
}

// Every file of a whole backup against the unit it was read from.
void expectWholeAndExact(const fs::path& run, const sim::UnitState& u) {
    SCOPED_TRACE(run.string());
    const std::string name =
        cp1250ToUtf8(std::string(reinterpret_cast<const char*>(u.unit_name.data()), 10).c_str());
    // Both banks through the settings-file reader, setting by setting.
    for (int bank = 1; bank <= 2; ++bank) {
        float read[kSettingsSlots];
        ASSERT_TRUE(
            readSettingsFile((run / ("bank" + std::to_string(bank) + ".nst")).string(), read));
        float expected[kSettingsSlots] = {};
        char unitName[11] = {};
        std::memcpy(unitName, u.unit_name.data(), 10);
        fillSettingsImageFrom(programBank(u, bank), programService(u), unitName, expected);
        for (const auto& row :
             compareSettings(sheetFromImage(expected, "unit"), sheetFromImage(read, "file")))
            EXPECT_FALSE(row.differs)
                << "bank " << bank << " " << row.label << ": " << row.left << " / " << row.right;
        EXPECT_EQ(read[10], u.banks[size_t(bank - 1)].earth_current)
            << "the value as sent, unrounded";
        EXPECT_EQ(read[34], bank);
    }
    // The events, in the event file and the CSV, as the event list would hold them.
    std::vector<std::string> items;
    std::vector<uint8_t> codes;
    expectedEvents(u, &items, &codes);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(slurp(run / "events.csv"), eventCsv(items, codes));
    EXPECT_EQ(slurp(run / "events.zdn"), eventFileBytes(eventFileBlock(name, items)));
    // Every criteria entry: its .rkt through the criteria-file reader, its
    // COMTRADE data with the unit's own counts.
    const sim::CriteriaRing& ring = u.criteria;
    const int entries = ring.CriteriaWrapped ? kCriteriaSlots : ring.CriteriaCount;
    ASSERT_GT(entries, 0);
    const float ct = u.banks[0].ct_ratio;
    for (int slot = 0; slot < entries; ++slot) {
        const sim::CriteriaEntry& e = ring.entries[size_t(slot)];
        uint8_t date[6];
        std::copy(e.time.begin(), e.time.end(), date);
        const std::string base = criteriaBaseName(slot, date);
        SCOPED_TRACE(base);
        CriteriaFileImage image;
        std::string problem;
        ASSERT_TRUE(parseCriteriaFile(slurp(run / (base + ".rkt")), kFileGroups, &image, &problem))
            << problem;
        const CriteriaFileData file = readCriteriaFileImage(image);
        CriteriaRecord expected;
        for (int n = 0; n < kRecordSamples; ++n) {
            uint16_t w[8];
            for (int k = 0; k < 8; ++k) w[k] = e.samples[size_t(n)].w[size_t(k)];
            if (u.variant == 3) w[6] = w[7] = 0;
            storeRecordSample(expected, n, w, u.variant, ct);
        }
        EXPECT_EQ(file.record.Io, expected.Io);
        EXPECT_EQ(file.record.Imax, expected.Imax);
        EXPECT_EQ(file.record.Current3, expected.Current3);
        EXPECT_EQ(file.record.Binary, expected.Binary);
        EXPECT_EQ(file.record.PlaneX, expected.PlaneX);
        EXPECT_EQ(file.record.LevelIo, scaledCurrent(e.levelIo, EarthScale, ct));
        // The .dat: sample number, time, then the counts as the unit sent them.
        std::istringstream dat(slurp(run / (base + ".dat")));
        std::string line;
        for (int n = 0; n < kRecordSamples; ++n) {
            ASSERT_TRUE(std::getline(dat, line));
            std::vector<long> fields;
            std::istringstream f(line);
            for (std::string v; std::getline(f, v, ',');) fields.push_back(std::stol(v));
            const auto& w = e.samples[size_t(n)].w;
            EXPECT_EQ(fields[0], n + 1);
            EXPECT_EQ(fields[2], std::min<long>(w[0], kEarthRawLimit));
            EXPECT_EQ(fields[3], w[1]);
        }
        EXPECT_NE(slurp(run / (base + ".cfg")).find("1999"), std::string::npos);
    }
    // The manifest names every file with its size and digest, and nothing failed.
    const std::string manifest = slurp(run / "manifest.json");
    EXPECT_NE(manifest.find("\"whole\": true"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("\"failed\": []"), std::string::npos);
    for (const auto& f : fs::directory_iterator(run)) {
        const std::string file = f.path().filename().string();
        if (file == "manifest.json") continue;
        const std::string bytes = slurp(f.path());
        EXPECT_NE(
            manifest.find("{\"name\": \"" + file + "\", \"size\": " + std::to_string(bytes.size()) +
                          ", \"sha256\": \"" + sha256Hex(bytes) + "\"}"),
            std::string::npos)
            << file;
    }
}

class BackupOnLines : public BackupCommand, public ::testing::WithParamInterface<sim::LineKind> {};

// Four units: two whole ones, one silent from the start, one that falls silent
// half way through its criteria records.
TEST_P(BackupOnLines, TheWholeUnitsAreSavedExactlyAndTheFailedOnesReported) {
    startSim(GetParam(), {{.number = 5, .variant = 4, .name = "ALFA"},
                          {.number = 9, .variant = 3, .name = utf8ToCp1250("Łódź 2")},
                          {.number = 12, .variant = 4, .name = "Cisza"},
                          {.number = 20, .variant = 4, .name = "Gamma"}});
    sim_->setSilent(2, true);
    // The last unit gives out half way through its criteria records: it answers
    // bank 1, the service record, bank 2 and every event, then the first two
    // entries with their ten blocks each and three blocks of the third.
    const int events = std::max(unit(3).events.size(), 1);
    sim_->withUnit(3,
                   [&](sim::UnitState& u) { u.answersBeforeSilence = 3 + events + 11 + 11 + 4; });

    // The silent unit first: the program starts on it and loses the link to it
    // before the backup begins.
    EXPECT_EQ(backup("12,5,9,20"), 1);
    const std::string out = printed();
    EXPECT_NE(out.find("unit 5 ALFA: bank 1 saved\n"), std::string::npos) << out;
    EXPECT_NE(out.find("unit 5 ALFA: manifest saved\n"), std::string::npos) << out;
    EXPECT_NE(out.find("unit 9 Łódź 2: bank 2 saved\n"), std::string::npos) << out;
    EXPECT_NE(out.find("unit 12: no answer\n"), std::string::npos) << out;
    EXPECT_NE(out.find("unit 20 Gamma: criteria record"), std::string::npos) << out;

    ASSERT_EQ(runs(5).size(), 1u);
    ASSERT_EQ(runs(9).size(), 1u);
    EXPECT_EQ(runs(9)[0].parent_path().filename(), "9_Lodz_2");
    expectWholeAndExact(runs(5)[0], unit(0));
    expectWholeAndExact(runs(9)[0], unit(1));
    EXPECT_TRUE(runs(12).empty()) << "nothing is left of a unit that never answered";

    // The unit cut off keeps what was saved before, and says what failed.
    ASSERT_EQ(runs(20).size(), 1u);
    const fs::path cut = runs(20)[0];
    EXPECT_TRUE(fs::exists(cut / "bank2.nst"));
    EXPECT_TRUE(fs::exists(cut / "events.csv"));
    const std::string manifest = slurp(cut / "manifest.json");
    EXPECT_NE(manifest.find("\"whole\": false"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("\"step\": \"criteria record"), std::string::npos) << manifest;

    const std::string csv = slurp(folder() / "backups.csv");
    EXPECT_NE(csv.find(",5,ALFA,saved,5_ALFA/"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",12,,no answer,\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",20,Gamma,failed,20_Gamma/"), std::string::npos) << csv;
}

INSTANTIATE_TEST_SUITE_P(Lines, BackupOnLines,
                         ::testing::Values(sim::LineKind::radio, sim::LineKind::rs485),
                         [](const auto& info) {
                             return info.param == sim::LineKind::radio ? "Radio" : "Rs485";
                         });

TEST_F(BackupCommand, EveryUnitSavedWholeEndsWithStatusZero) {
    startSim(sim::LineKind::rs485, {{.number = 7, .variant = 2, .name = "Stara"}});
    EXPECT_EQ(backup("7"), 0) << printed();
    ASSERT_EQ(runs(7).size(), 1u);
    expectWholeAndExact(runs(7)[0], unit(0));
}

// A second backup after a settings write and two new events names exactly those.
TEST_F(BackupCommand, TheSecondBackupNamesWhatChangedSinceTheFirst) {
    startSim(sim::LineKind::rs485, {{.number = 5, .variant = 4, .name = "ALFA"}});
    ASSERT_EQ(backup("5"), 0) << printed();
    sim_->withUnit(0, [](sim::UnitState& u) {
        u.banks[0].overcurrent = 321.5f;
        u.events.add({0x05, 0x01, 0x27, 0x03, 0x10, 0x00}, 101);  // settings changed, bank 1
        u.events.add({0x05, 0x01, 0x27, 0x03, 0x11, 0x00}, 7);    // a pick-up of Io
    });
    // The run folders are named by the second.
    std::this_thread::sleep_for(1100ms);
    ASSERT_EQ(backup("5"), 0) << printed();
    const auto both = runs(5);
    ASSERT_EQ(both.size(), 2u);
    const std::string report = slurp(both[1] / "report.txt");
    EXPECT_NE(report.find("since 5_ALFA/" + both[0].filename().string() + ": changed"),
              std::string::npos)
        << report;
    int settings = 0, events = 0, criteria = 0;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        settings += line.find("    setting ") == 0;
        events += line.find("    new event ") == 0;
        criteria += line.find("    new criteria entry ") == 0;
    }
    EXPECT_EQ(settings, 1) << report;
    EXPECT_EQ(events, 2) << report;
    EXPECT_EQ(criteria, 0) << report;
    EXPECT_NE(report.find("setting bank 1: Prąd I> [A]: "), std::string::npos) << report;
    EXPECT_NE(report.find("-> 321.5"), std::string::npos) << report;
    EXPECT_NE(report.find("new event 05-01-27 03:10:00 code 101"), std::string::npos) << report;
    EXPECT_NE(report.find("new event 05-01-27 03:11:00 code 7"), std::string::npos) << report;
    const std::string manifest = slurp(both[1] / "manifest.json");
    EXPECT_NE(manifest.find("\"previous\": \"5_ALFA/" + both[0].filename().string() + "\""),
              std::string::npos)
        << manifest;
    // The first backup had nothing to compare with.
    EXPECT_NE(slurp(both[0] / "report.txt").find("no earlier backup"), std::string::npos);
}

// A kill at any moment of a backup: whatever is in the folders is whole, and
// the manifest is either absent or whole.
TEST_F(BackupCommand, AKillLeavesEveryFileWholeAndTheManifestAbsentOrWhole) {
    startSim(sim::LineKind::radio, {{.number = 5, .variant = 4, .name = "ALFA"},
                                    {.number = 6, .variant = 4, .name = "BETA"}});
    const pid_t pid = spawn("5,6");
    // Killed once the first unit's records are being saved.
    const auto end = std::chrono::steady_clock::now() + 120s;
    while (printed().find("criteria entry 02_") == std::string::npos &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));

    const auto five = runs(5);
    ASSERT_EQ(five.size(), 1u);
    size_t checked = 0;
    for (const auto& f : fs::directory_iterator(five[0])) {
        const std::string name = f.path().filename().string();
        if (name[0] == '.') continue;  // a temporary of the save that was cut off
        const std::string bytes = slurp(f.path());
        SCOPED_TRACE(name);
        ++checked;
        if (name.ends_with(".nst")) {
            float slots[kSettingsSlots];
            EXPECT_TRUE(readSettingsFileBytes(bytes, slots));
        } else if (name.ends_with(".rkt")) {
            CriteriaFileImage image;
            std::string problem;
            EXPECT_TRUE(parseCriteriaFile(bytes, kFileGroups, &image, &problem)) << problem;
        } else if (name.ends_with(".dat")) {
            EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), kRecordSamples);
        } else if (name.ends_with(".cfg")) {
            EXPECT_TRUE(fs::exists(comtradeDataPath(f.path().string())));
            EXPECT_TRUE(bytes.ends_with("\r\n"));
        } else if (name == "events.csv" || name == "events.zdn") {
            EXPECT_TRUE(bytes.ends_with("\r\n"));
        } else if (name == "manifest.json" || name == "report.txt") {
            EXPECT_TRUE(bytes.ends_with("\n"));
        }
    }
    EXPECT_GE(checked, 5u) << "the banks, the events and the first records were saved";
    EXPECT_FALSE(fs::exists(five[0] / "manifest.json") &&
                 slurp(five[0] / "manifest.json").find("\"changes\"") == std::string::npos);
}

// --units found: the search of the bus first, then every unit it found. The
// program starts on a number nobody answers, whose identification ends in the
// loss of link before the search may have the line.
TEST_F(BackupCommand, TheUnitsFoundByTheSearchAreBackedUp) {
    startSim(sim::LineKind::rs485, {{.number = 5, .variant = 4, .name = "ALFA"},
                                    {.number = 200, .variant = 3, .name = "Bus"}});
    EXPECT_EQ(backup("found", {"--line", "rs485"}), 0) << printed();
    const std::string out = printed();
    EXPECT_NE(out.find("search: 2 units found\n"), std::string::npos) << out;
    ASSERT_EQ(runs(5).size(), 1u);
    ASSERT_EQ(runs(200).size(), 1u);
    expectWholeAndExact(runs(200)[0], unit(1));
}

TEST_F(BackupCommand, BadArgumentsEndWithStatusTwo) {
    for (const char* units : {"1-x", "300", "9-3", ""}) {
        SCOPED_TRACE(units);
        EXPECT_EQ(backup(units), 2);
    }
}

}  // namespace
