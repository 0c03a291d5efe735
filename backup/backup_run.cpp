#include "backup/backup_run.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "backup/backup_files.h"
#include "contract/feature.h"
#include "contract/unit_identity.h"
#include "engine/codes.h"
#include "engine/flags.h"
#include "engine/halfduplex.h"
#include "link/INIT.h"
#include "link/READER.h"
#include "link/RS_Radio.h"
#include "platform/atomic_file.h"
#include "platform/cp1250.h"
#include "platform/i18n.h"
#include "platform/regular_file.h"
#include "platform/support_log.h"
#include "protocol/dispatch.h"
#include "protocol/settings_answer.h"
#include "registers/comtrade.h"
#include "registers/comtrade_export.h"
#include "registers/criteria_file_format.h"
#include "registers/criteria_plot.h"
#include "registers/criteria_register.h"
#include "registers/event_file.h"
#include "registers/event_register.h"
#include "registers/event_texts.h"
#include "runtime/runtime.h"
#include "search/reply_wait.h"
#include "settings/settings_compare.h"
#include "settings/settings_file.h"
#include "settings/settings_record.h"
#include "ui/main_panel.h"
#include "wirak_version.h"

namespace wirak {

namespace {

namespace fs = std::filesystem;

// The readers' own pace: the reply time and the tries of their requests.
constexpr uint32_t kReplyTimeoutMs = 300;

std::atomic<bool> running{false};

// ---- the answers, as the run's own handlers take them (response thread) ----

// What the last answer carried; written by a handler before reply-done is set,
// read by the run once it has seen reply-done.
struct Taken {
    ProtectionSettings protection;
    char name[11] = {};
    ServiceSettings service;
    uint8_t count = 0;
    bool wrapped = false;
    EventRecord event;
    EntryDate entryDate{};
    uint16_t levels[3] = {};
    int16_t levelX = 0;
    uint16_t words[10][8] = {};
};
Taken taken;

template <class T>
T take() {
    T value{};
    TakeFromResponse(&value, sizeof value);
    return value;
}

void takeSettings() {
    // A fresh record each time: a field a variant does not send is not one of
    // the unit read before.
    protection = ProtectionSettings{};
    ParseSettingsResponse(kCmdReadSettings);
    taken.protection = protection;
    std::memcpy(taken.name, unit_name, sizeof taken.name);
}

void takeService() {
    takeServiceRecord();
    taken.service = service;
}

void takeEvent() {
    taken.count = take<uint8_t>();
    taken.wrapped = take<uint8_t>() != 0;
    TakeFromResponse(taken.event.time, sizeof taken.event.time);
    taken.event.code = take<uint8_t>();
}

void takeEntry() {
    taken.count = take<uint8_t>();
    taken.wrapped = take<uint8_t>() != 0;
    TakeFromResponse(taken.entryDate.data(), taken.entryDate.size());
    for (uint16_t& level : taken.levels) level = take<uint16_t>();
    taken.levelX = unitIdentity().variant >= 3 ? take<int16_t>() : 0;
}

void takeRecordBlock() {
    const int variant = unitIdentity().variant;
    const int samples = variant >= 3 ? 10 : 1;
    const int words = variant >= 3 ? 8 : 6;
    for (int s = 0; s < samples; ++s)
        for (int k = 0; k < 8; ++k) taken.words[s][k] = k < words ? take<uint16_t>() : 0;
}

// The codes the run answers itself, each ending the wait for it.
const std::vector<std::pair<uint8_t, ResponseHandler>>& runHandlers() {
    static const std::vector<std::pair<uint8_t, ResponseHandler>> handlers = {
        {kCmdReadSettings,
         {takeSettings,
          [] { return settingsAnswerLength(kCmdReadSettings); },
          {},
          WaitedAnswer::EndsWait}},
        {kCmdReadService, {takeService, serviceRecordLength, {}, WaitedAnswer::EndsWait}},
        {kCmdReadEvent, {takeEvent, needs(kEventAnswerLength), {}, WaitedAnswer::EndsWait}},
        {kCmdReadCriteria, {takeEntry, criteriaEntryAnswerLength, {}, WaitedAnswer::EndsWait}},
        {kCmdReadRecordSamples,
         {takeRecordBlock, criteriaRecordAnswerLength, {}, WaitedAnswer::EndsWait}},
    };
    return handlers;
}

// The features' own handlers of those codes back, as the shell installed them.
void restoreFeatureHandlers() {
    for (const auto& [code, unused] : runHandlers()) {
        bool found = false;
        for (const FeatureModule* f : shell().features())
            for (const auto& [c, handler] : f->responseHandlers)
                if (c == code) {
                    registerResponseHandler(c, handler);
                    found = true;
                }
        if (!found) unregisterResponseHandler(code);
    }
}

// One request and its answer, as the readers ask it; false when no answer came
// (or none whole).
bool ask(uint8_t code, std::initializer_list<uint8_t> payload) {
    for (const uint8_t b : payload) appendValue(b);
    ReplyDone = 0;
    ReplyFailed = 0;
    ReplyShort = 0;
    LastCommandCode = code;
    if (QueueCommandEx(code, code, 1, kCommonRepeats, kReplyTimeoutMs) != QueueResult::Queued)
        return false;
    waitForReplyDone(10);
    const bool answered = ReplyFailed == 0;
    ReplyDone = 0;
    ReplyFailed = 0;
    waitForIdleLine(5);
    return answered;
}

// ---- what was read of one unit ----

struct CriteriaEntryRead {
    int slot = 0;
    CriteriaRecord record;  // levels, samples, words, date
};

struct UnitRead {
    ProtectionSettings banks[2];
    ServiceSettings service;
    char name[11] = {};
    std::vector<EventRecord> events;  // oldest first, empty slots left out
    std::vector<CriteriaEntryRead> criteria;
};

std::string utf8Name(const UnitRead& u) {
    return cp1250ToUtf8(u.name);
}

// ---- the steps and what befell them ----

// A text in English (the manifest, report.txt, the command line) and in the
// operator's language (the desktop's progress and report).
struct Said {
    std::string english;
    std::string shown;
};

// A file's name, or a reason the system gave, is the same in both.
Said same(const std::string& text) {
    return {text, text};
}
Said bankStep(int bank) {
    return {"bank " + std::to_string(bank), format(tr("bank %1"), bank)};
}
Said noAnswer() {
    return {"no answer", tr("brak odpowiedzi")};
}
Said notWritten(const std::string& error) {
    return error.empty() ? Said{"not written", tr("nie zapisany")} : same(error);
}

// ---- one unit's backup ----

class UnitBackup {
  public:
    UnitBackup(std::string root, int number, BackupProgress& progress)
        : root_(std::move(root)), number_(number), progress_(progress) {}

    BackupUnitResult run();
    bool stopped() const { return stopped_; }
    const BackupManifest& manifest() const { return manifest_; }

  private:
    std::string who() const {
        return manifest_.name.empty() ? "unit " + std::to_string(number_)
                                      : "unit " + std::to_string(number_) + " " + manifest_.name;
    }
    void tell(const std::string& what, const std::string& shown) {
        progress_.step(who() + ": " + what, shown);
    }
    // A step and its reason, each in English and as the operator reads it.
    bool recordFailure(const Said& step, const Said& reason) {
        manifest_.failed.push_back({step.english, reason.english, step.shown, reason.shown});
        tell(step.english + " failed: " + reason.english,
             format(tr("błąd: %1 (%2)"), step.shown, reason.shown));
        return false;
    }
    // Whether the run goes on to the next step.
    bool goOn() {
        if (!stopped_ && progress_.stopRequested()) stopped_ = true;
        return !stopped_;
    }
    bool save(const std::string& name, const std::string& bytes);
    bool savePair(const std::string& cfg, const std::string& cfgBytes, const std::string& dat,
                  const std::string& datBytes);
    bool makeFolder();
    bool readBank(int bank);
    void keepBank(int bank);
    bool readService();
    bool saveBank(int bank);
    bool readEvents();
    bool saveEvents();
    bool readCriteria();
    bool readRecord(CriteriaEntryRead& entry);
    bool saveCriteriaEntry(const CriteriaEntryRead& entry, int position);
    void compareWithPrevious();
    void finish(BackupUnitResult& result);

    std::string root_;
    int number_;
    BackupProgress& progress_;
    bool stopped_ = false;
    UnitRead read_;
    BackupManifest manifest_;
    std::string relative_;  // "<number>_<name>/<run>"
    std::string folder_;    // root_/relative_
};

bool UnitBackup::save(const std::string& name, const std::string& bytes) {
    std::string error;
    if (!writeFileAtomically(folder_ + "/" + name, bytes, &error))
        return recordFailure(same(name), notWritten(error));
    manifest_.files.push_back({name, bytes.size(), sha256Hex(bytes)});
    supportNote("backup: " + folder_ + "/" + name + " saved");
    return true;
}

bool UnitBackup::savePair(const std::string& cfg, const std::string& cfgBytes,
                          const std::string& dat, const std::string& datBytes) {
    std::string error;
    if (!writeFilePairAtomically(folder_ + "/" + cfg, cfgBytes, folder_ + "/" + dat, datBytes,
                                 &error))
        return recordFailure(same(cfg), notWritten(error));
    manifest_.files.push_back({cfg, cfgBytes.size(), sha256Hex(cfgBytes)});
    manifest_.files.push_back({dat, datBytes.size(), sha256Hex(datBytes)});
    return true;
}

bool UnitBackup::makeFolder() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    relative_ = unitFolderName(number_, manifest_.name) + "/" + runFolderName(local);
    folder_ = root_ + "/" + relative_;
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec) return recordFailure({"folder", tr("folder")}, same(ec.message()));
    return true;
}

bool UnitBackup::readBank(int bank) {
    if (!ask(kCmdReadSettings, {static_cast<uint8_t>(bank)}))
        return recordFailure(bankStep(bank), noAnswer());
    keepBank(bank);
    return true;
}

void UnitBackup::keepBank(int bank) {
    read_.banks[bank - 1] = taken.protection;
    if (bank != 1) return;
    std::memcpy(read_.name, taken.name, sizeof read_.name);
    // The layouts of the answers that follow go by the unit's variant.
    protection = taken.protection;
    UnitIdentity identity;
    identity.reported = true;
    identity.variant = taken.protection.variant;
    identity.ctRatio = taken.protection.ct_ratio;
    identity.name = cp1250ToUtf8(taken.name);
    setUnitIdentity(identity);
}

bool UnitBackup::readService() {
    if (!ask(kCmdReadService, {}))
        return recordFailure({"service record", tr("nastawy serwisowe")}, noAnswer());
    read_.service = taken.service;
    return true;
}

bool UnitBackup::saveBank(int bank) {
    float image[kSettingsSlots] = {};
    fillSettingsImageFrom(read_.banks[bank - 1], read_.service, read_.name, image);
    image[kChecksumSlot] = settingsChecksum(image);
    const std::string name = bank == 1 ? "bank1.nst" : "bank2.nst";
    if (!save(name, settingsFileBytes(image))) return false;
    tell(bank == 1 ? "bank 1 saved" : "bank 2 saved",
         bank == 1 ? tr("bank 1 zapisany") : tr("bank 2 zapisany"));
    return true;
}

// The ring from its oldest record: from 0 up to the write position, or, once
// it has wrapped, from the write position round.
bool UnitBackup::readEvents() {
    const Said events{"events", tr("zdarzenia")};
    if (!ask(kCmdReadEvent, {0})) return recordFailure(events, noAnswer());
    const uint8_t count = taken.count;
    const bool wrapped = taken.wrapped;
    const EventRecord first = taken.event;
    std::vector<int> order;
    if (wrapped)
        for (int i = 0; i < 256; ++i) order.push_back((count + i) % 256);
    else
        for (int i = 0; i < count; ++i) order.push_back(i);
    for (const int index : order) {
        EventRecord record = first;
        if (index != 0) {
            if (!goOn()) return false;
            if (!ask(kCmdReadEvent, {static_cast<uint8_t>(index)}))
                return recordFailure(events,
                                     {"no answer at record " + std::to_string(index),
                                      format(tr("brak odpowiedzi przy zdarzeniu %1"), index)});
            record = taken.event;
        }
        if (record.code != 0) read_.events.push_back(record);
    }
    return true;
}

bool UnitBackup::saveEvents() {
    std::vector<std::string> items;
    std::vector<uint8_t> codes;
    for (const EventRecord& e : read_.events)
        if (const std::optional<EventLines> lines = eventLines(e)) {
            items.push_back(lines->time);
            items.push_back(lines->text);
            codes.push_back(e.code);
        }
    if (!save("events.zdn", eventFileBytes(eventFileBlock(utf8Name(read_), items)))) return false;
    if (!save("events.csv", eventCsv(items, codes))) return false;
    tell("events saved (" + std::to_string(codes.size()) + ")",
         format(tr("zdarzenia zapisane (%1)"), codes.size()));
    return true;
}

bool UnitBackup::readRecord(CriteriaEntryRead& entry) {
    const int variant = read_.banks[0].variant;
    const int perBlock = variant >= 3 ? 10 : 1;
    const float ct = read_.banks[0].ct_ratio;
    for (int index = 0; index < kRecordSamples; index += perBlock) {
        if (!goOn()) return false;
        if (!ask(kCmdReadRecordSamples,
                 {static_cast<uint8_t>(entry.slot), static_cast<uint8_t>(index)}))
            return recordFailure({"criteria record " + std::to_string(entry.slot),
                                  format(tr("zapis kryterium %1"), entry.slot)},
                                 {"no answer at sample " + std::to_string(index),
                                  format(tr("brak odpowiedzi przy próbce %1"), index)});
        for (int s = 0; s < perBlock; ++s) {
            uint16_t w[8];
            std::copy(std::begin(taken.words[s]), std::end(taken.words[s]), w);
            storeRecordSample(entry.record, index + s, w, variant, ct);
        }
    }
    return true;
}

void takeEntryInto(CriteriaEntryRead& entry, float ct) {
    entry.record.Date = taken.entryDate;
    entry.record.DateKnown = true;
    entry.record.LevelA = scaledCurrent(taken.levels[0], PhaseScale, ct);
    entry.record.LevelB = scaledCurrent(taken.levels[1], PhaseScale, ct);
    entry.record.LevelIo = scaledCurrent(taken.levels[2], EarthScale, ct);
    entry.record.LevelX = static_cast<float>(taken.levelX) * PlaneScale;
}

// The entries from the oldest on, each with its record, saved one by one.
bool UnitBackup::readCriteria() {
    if (!ask(kCmdReadCriteria, {0}))
        return recordFailure({"criteria", tr("rejestr kryteriów")}, noAnswer());
    const float ct = read_.banks[0].ct_ratio;
    const uint8_t count = taken.count;
    const bool wrapped = taken.wrapped;
    CriteriaEntryRead first;
    takeEntryInto(first, ct);
    std::vector<int> order;
    if (wrapped)
        for (int i = 0; i < kCriteriaSlots; ++i) order.push_back((count + i) % kCriteriaSlots);
    else
        for (int i = 0; i < count && i < kCriteriaSlots; ++i) order.push_back(i);
    int position = 0;
    for (const int slot : order) {
        CriteriaEntryRead entry = first;
        entry.slot = slot;
        if (slot != 0) {
            if (!goOn()) return false;
            if (!ask(kCmdReadCriteria, {static_cast<uint8_t>(slot)}))
                return recordFailure(
                    {"criteria entry " + std::to_string(slot), format(tr("kryterium %1"), slot)},
                    noAnswer());
            takeEntryInto(entry, ct);
        }
        if (!readRecord(entry)) return false;
        if (!saveCriteriaEntry(entry, position++)) return false;
        read_.criteria.push_back(entry);
    }
    tell("criteria saved (" + std::to_string(read_.criteria.size()) + ")",
         format(tr("rejestr kryteriów zapisany (%1)"), read_.criteria.size()));
    return true;
}

bool UnitBackup::saveCriteriaEntry(const CriteriaEntryRead& entry, int position) {
    const int variant = read_.banks[0].variant;
    uint8_t date[6];
    std::copy(entry.record.Date.begin(), entry.record.Date.end(), date);
    const std::string base = criteriaBaseName(entry.slot, date);
    // The record's title as the criteria panel gives it, from the entry's row.
    const std::string title = formatRecordTitle(utf8Name(read_), position, entry.record);
    const CriteriaFileImage image =
        fillCriteriaFileImage(entry.record, utf8ToCp1250(title), variant);
    if (!save(base + ".rkt", formatCriteriaFile(image))) return false;

    ComtradeRecord out;
    out.stationName = utf8Name(read_);
    out.deviceId = "Wirak nr " + std::to_string(number_);
    out.variant = variant;
    out.ctRatio = entry.record.CtRatio;
    (void)comtradeDateFromRecord(entry.record, &out);
    out.samples = samplesFromWords(entry.record);
    const ComtradeFiles files = writeComtrade(out, {ComtradeFormat::Ascii, 1999});
    if (!savePair(base + ".cfg", files.cfg, base + ".dat", files.dat)) return false;
    tell("criteria entry " + base + " saved", format(tr("kryterium %1 zapisane"), base));
    return true;
}

// ---- what changed since the unit's last backup ----

std::string eventKey(const EventRecord& e) {
    std::string key = formatEntryDate(std::span<const uint8_t, 6>(e.time, 6));
    return key + " code " + std::to_string(e.code);
}

// The events of an earlier backup by date and code, from its CSV (time and code
// are its second to fourth fields: date, time, code).
std::set<std::string> earlierEvents(const std::string& csvPath) {
    std::set<std::string> keys;
    std::string text, problem;
    // A ring of 256 events is far below this.
    if (readRegularFile(csvPath, 1 << 20, &text, &problem) != FileRead::Read) return keys;
    size_t at = text.find("\r\n");  // past the header row
    while (at != std::string::npos && at + 2 < text.size()) {
        const size_t end = text.find("\r\n", at + 2);
        const std::string row = text.substr(at + 2, end == std::string::npos ? end : end - at - 2);
        const size_t c1 = row.find(','), c2 = row.find(',', c1 + 1), c3 = row.find(',', c2 + 1);
        if (c3 != std::string::npos)
            keys.insert(" " + row.substr(0, c1) + " " + row.substr(c1 + 1, c2 - c1 - 1) + " code " +
                        row.substr(c2 + 1, c3 - c2 - 1));
        at = end;
    }
    return keys;
}

void UnitBackup::compareWithPrevious() {
    const std::optional<std::string> previous = previousBackup(root_, number_, relative_);
    if (!previous) return;
    BackupChanges& changes = manifest_.changes;
    changes.previousFolder = *previous;
    const std::string before = root_ + "/" + *previous;
    for (int bank = 1; bank <= 2; ++bank) {
        const std::string name = bank == 1 ? "bank1.nst" : "bank2.nst";
        float old[kSettingsSlots], now[kSettingsSlots];
        if (!readSettingsFile(before + "/" + name, old) ||
            !readSettingsFile(folder_ + "/" + name, now))
            continue;
        const auto rows = compareSettings(sheetFromImage(old, name), sheetFromImage(now, name));
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!rows[i].differs) continue;
            // The service record stands in both files alike: told once, with bank 1.
            const bool serviceRow = settingsRowIsService(i);
            if (serviceRow && bank == 2) continue;
            const std::string where = serviceRow ? "service" : "bank " + std::to_string(bank);
            changes.settings.push_back(where + ": " + tr(rows[i].label.c_str()) + ": " +
                                       rows[i].left + " -> " + rows[i].right);
        }
    }
    // Events whose date and code the earlier backup did not hold.
    const std::set<std::string> known = earlierEvents(before + "/events.csv");
    if (fs::exists(before + "/events.csv"))
        for (const EventRecord& e : read_.events) {
            // The CSV's date and time fields are the time line's, without its padding.
            const std::optional<EventLines> lines = eventLines(e);
            if (!lines) continue;
            const std::string key = eventKey(e);
            if (known.count(key) == 0) {
                std::string text = lines->text.substr(kColourEscapeLength);
                while (!text.empty() && text.back() == ' ') text.pop_back();
                changes.newEvents.push_back(key.substr(1) + text);
            }
        }
    // Criteria entries whose file the earlier backup does not have.
    for (const CriteriaEntryRead& entry : read_.criteria) {
        uint8_t date[6];
        std::copy(entry.record.Date.begin(), entry.record.Date.end(), date);
        const std::string base = criteriaBaseName(entry.slot, date);
        std::error_code ec;
        if (!fs::exists(before + "/" + base + ".rkt", ec)) changes.newCriteria.push_back(base);
    }
}

void UnitBackup::finish(BackupUnitResult& result) {
    compareWithPrevious();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    manifest_.ended = isoTime(local);
    if (stopped_)
        manifest_.failed.push_back(
            {"backup", "stopped by the operator", tr("kopia"), tr("przerwana przez operatora")});
    // The report before the manifest, so that the manifest names it too.
    (void)save("report.txt", unitReport(manifest_));
    std::string error;
    const std::string json = manifestJson(manifest_);
    if (!writeFileAtomically(folder_ + "/manifest.json", json, &error))
        manifest_.failed.push_back({"manifest.json", error, "manifest.json", error});
    else
        tell("manifest saved", tr("manifest zapisany"));
    result.whole = manifest_.whole();
    result.changed = manifest_.changes.any();
}

BackupUnitResult UnitBackup::run() {
    BackupUnitResult result;
    result.number = number_;
    std::time_t start = std::time(nullptr);
    std::tm local{};
    localtime_r(&start, &local);
    manifest_.unit = number_;
    manifest_.programVersion = WIRAK_VERSION_STRING;
    manifest_.started = isoTime(local);
    adres_urzadzenia = static_cast<uint8_t>(number_);
    // Bank 1 first: its answer names the unit and its variant. A unit that gives
    // none leaves nothing behind but its line in the report.
    if (!ask(kCmdReadSettings, {1})) {
        progress_.step(who() + ": no answer", tr("brak odpowiedzi"));
        manifest_.failed.push_back(
            {"bank 1", "no answer", format(tr("bank %1"), 1), tr("brak odpowiedzi")});
        return result;
    }
    keepBank(1);
    result.answered = true;
    manifest_.name = utf8Name(read_);
    manifest_.variant = read_.banks[0].variant;
    result.name = manifest_.name;
    if (!makeFolder()) return result;
    result.folder = relative_;
    const bool ok = goOn() && readService() && saveBank(1) && goOn() && readBank(2) &&
                    saveBank(2) && goOn() && readEvents() && saveEvents() && goOn() &&
                    readCriteria();
    (void)ok;  // every failure is in the manifest already
    finish(result);
    return result;
}

// ---- the whole run ----

// What the program knew of the current unit, put back after the run.
struct KnownBefore {
    uint8_t address = 0;
    ProtectionSettings protection;
    ServiceSettings service;
    char name[11] = {};
    uint8_t serviceOptionCopy = 0;
    UnitIdentity identity;
    bool pollTimer = false;
};

KnownBefore remember() {
    KnownBefore k;
    k.address = adres_urzadzenia;
    k.protection = protection;
    k.service = service;
    std::memcpy(k.name, unit_name, sizeof k.name);
    k.serviceOptionCopy = service_option_copy;
    k.identity = unitIdentity();
    k.pollTimer = runtime().isTimerEnabled(shell().mainPanel(), kMainPollTimer);
    return k;
}

void putBack(const KnownBefore& k) {
    adres_urzadzenia = k.address;
    protection = k.protection;
    service = k.service;
    std::memcpy(unit_name, k.name, sizeof unit_name);
    service_option_copy = k.serviceOptionCopy;
    setUnitIdentity(k.identity);
}

void appendBackupsRow(const std::string& root, const BackupUnitResult& r) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string path = root + "/backups.csv";
    std::error_code ec;
    const std::string head = fs::exists(path, ec) ? "" : backupsCsvHeader();
    const std::string result = !r.answered ? "no answer" : r.whole ? "saved" : "failed";
    (void)appendFileAtomically(
        path, head + backupsCsvRow(isoTime(local), r.number, r.name, result, r.folder));
}

// The unit's line of the report the operator is shown at the end.
std::string summaryLine(const BackupUnitResult& r, const BackupManifest& m) {
    const std::string unit =
        format(tr("Wirak nr %1"), r.number) + (r.name.empty() ? "" : " " + r.name);
    if (!r.answered) return unit + ": " + tr("brak odpowiedzi");
    std::string line = unit + ": " + (r.whole ? tr("zapisany") : tr("niepełny"));
    for (const FailedStep& f : m.failed)
        line += "\n  " + format(tr("błąd: %1 (%2)"), f.shownStep, f.shownReason);
    const BackupChanges& c = m.changes;
    if (c.previousFolder.empty())
        line += "\n  " + std::string(tr("pierwsza kopia"));
    else if (!c.any())
        line += "\n  " + std::string(tr("bez zmian od ostatniej kopii"));
    else
        line += "\n  " + format(tr("zmiany od ostatniej kopii: nastawy %1, nowe zdarzenia %2, nowe "
                                   "kryteria %3"),
                                c.settings.size(), c.newEvents.size(), c.newCriteria.size());
    if (!r.folder.empty()) line += "\n  " + r.folder;
    return line;
}

// The unit's part of the printout: its line of the report, then each change
// since the last backup under its heading.
std::string printoutPart(const BackupUnitResult& r, const BackupManifest& m) {
    std::string part = summaryLine(r, m) + "\n";
    auto list = [&part](const char* heading, const std::vector<std::string>& items) {
        if (items.empty()) return;
        part += "  " + std::string(tr(heading)) + "\n";
        for (const std::string& item : items) part += "    " + item + "\n";
    };
    list(N_("zmienione nastawy:"), m.changes.settings);
    list(N_("nowe zdarzenia:"), m.changes.newEvents);
    list(N_("nowe kryteria:"), m.changes.newCriteria);
    return part;
}

}  // namespace

bool BackupOutcome::whole() const {
    if (units.empty() || stopped) return false;
    return std::all_of(units.begin(), units.end(),
                       [](const BackupUnitResult& u) { return u.whole; });
}

bool backupRunning() {
    return running;
}

BackupOutcome runBackup(const std::string& folder, const std::vector<int>& units,
                        BackupProgress& progress) {
    BackupOutcome outcome;
    if (running.exchange(true)) return outcome;
    std::error_code ec;
    fs::create_directories(folder, ec);
    const KnownBefore before = remember();
    const PausedReaders readers = shell().pauseReaders();
    // The identification of the unit shown may still be under way; a silent one
    // ends in the loss of link, which the backup's own requests must not meet.
    waitForIdleLine(20);
    LinkSuspended = 0;
    for (const auto& [code, handler] : runHandlers()) registerResponseHandler(code, handler);
    ReplyWaitMode = 1;
    supportNote("backup: into " + folder + ", " + std::to_string(units.size()) + " units");
    for (size_t i = 0; i < units.size(); ++i) {
        if (progress.stopRequested()) {
            outcome.stopped = true;
            break;
        }
        progress.unitBegins(static_cast<int>(i), static_cast<int>(units.size()), units[i]);
        UnitBackup unit(folder, units[i], progress);
        BackupUnitResult r = unit.run();
        appendBackupsRow(folder, r);
        outcome.report += unitReport(unit.manifest());
        outcome.summary += summaryLine(r, unit.manifest()) + "\n";
        outcome.printout += printoutPart(r, unit.manifest()) + "\n";
        outcome.units.push_back(std::move(r));
        if (unit.stopped()) {
            outcome.stopped = true;
            break;
        }
    }
    waitForIdleLine(20);
    ReplyWaitMode = 0;
    restoreFeatureHandlers();
    putBack(before);
    shell().restoreReaders(readers);
    if (before.pollTimer) shell().setPollTimer(true);
    supportNote("backup: ended");
    running = false;
    return outcome;
}

}  // namespace wirak
