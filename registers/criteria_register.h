#pragma once
// The criteria register ("rej. kryt."): the unit's ring of twenty criteria
// entries, each an operation of its protection with the date, time and levels,
// and the disturbance record behind each entry: 100 samples taken every 0.02 s of
// the earth-fault current Io, the highest phase current IMAX, three further
// currents, nine binary signals and, on units of variant 4, a point in the plane
// for the trajectory view.
//
// The criteria panel lists the entries, polled live (command 7, answer 7); picking
// one transfers its record (command 12, answer 12) block by block on the poll
// timer and plots it when complete (registers/criteria_plot.h).
//
// Threads: the callbacks and the poll step run on the user-interface thread, the
// answer handlers on the response thread. The reader's state is shared as atomic
// words; a lock of the reader's keeps the taking of an answer apart from a reset
// of the list or a pick, and the slots' storage has a lock of its own.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "runtime/panel_handle.h"
#include "runtime/types.h"
#include "ui/criteria_panel.h"

namespace wirak {

// ---- Scaling of the unit's raw counts (single precision) ----
// A current is ((raw × scale) × ct_ratio); the plane values are raw × PlaneScale.
inline constexpr float PhaseScale = 1.8905387e-4f;  // phase currents, LevelA, LevelB
inline constexpr float EarthScale = 1.9164365e-5f;  // earth-fault current, LevelIo
inline constexpr float PlaneScale = 0.0125f;        // PlaneX, PlaneY, LevelX
inline constexpr double kSamplePeriod = 0.02;       // s between two samples
// Earth-current counts above this are taken as this before scaling.
inline constexpr uint16_t kEarthRawLimit = 20872;

inline constexpr int kCriteriaSlots = 20;
inline constexpr int kRecordSamples = 100;  // a transfer fills samples 0-99
// Room per trace: sample 100 is never filled, stays 0 and goes into criteria files.
inline constexpr int kRecordStorage = 101;
inline constexpr int kBinaryTraces = 9;

// A list row that shows no entry: 31 spaces, value -1.
inline constexpr const char* kEmptyCriteriaRow = "                               ";

// The nine binary signals of word w3: each trace takes one of two levels, so that
// the nine lie one above the other on one graph. Binary1 is kBinaryLevels[0].
struct BinaryLevel {
    uint16_t bit;  // the bit of w3
    int16_t low;   // the trace's value when the bit is 0
    int16_t high;  // and when it is 1
};
inline constexpr BinaryLevel kBinaryLevels[kBinaryTraces] = {
    {0x0001, 140, 150}, {0x0002, 120, 130}, {0x0004, 100, 110},
    {0x0008, 80, 90},   {0x0010, 60, 70},   {0x0020, 40, 50},
    {0x0400, 20, 30},   {0x0040, 0, 10},    {0x0080, -20, -10},
};

// The date and time of a criteria entry as the unit sends it: six BCD bytes, the
// day, month, two-digit year, hour, minute and second.
using EntryDate = std::array<uint8_t, 6>;

// One slot: the levels of its entry and the record behind it, in engineering
// units. A file read back gives the same quantities (registers/criteria_file.h).
struct CriteriaRecord {
    float LevelA = 0;   // A
    float LevelB = 0;   // A
    float LevelIo = 0;  // A
    float LevelX = 0;   // plane units
    std::array<float, kRecordStorage> Io{}, Imax{}, Current1{}, Current2{}, Current3{};
    std::array<float, kRecordStorage> PlaneX{}, PlaneY{};
    // Binary1 to Binary9, each at its two levels (kBinaryLevels).
    std::array<std::array<int16_t, kRecordStorage>, kBinaryTraces> Binary{};
    std::array<uint8_t, kRecordStorage> Flag0{};  // w3 & 0x01: 0 or 1
    std::array<uint8_t, kRecordStorage> Flag1{};  // w3 & 0x02: 0 or 2
    std::array<uint8_t, kRecordStorage> Flag7{};  // w3 & 0x80: 0 or 0x80
    // What the values above were made from, for exports that give the unit's own
    // counts (registers/comtrade.h): the words w1-w8 of each sample as received
    // (w7 and w8 only from variant 4, else 0), the ratio the currents were scaled
    // with and the unit's variant. A record read from a criteria file has none of
    // this (Words all 0, Variant 0).
    std::array<std::array<uint16_t, 8>, kRecordStorage> Words{};
    float CtRatio = 0;
    uint8_t Variant = 0;
    // The date of the entry the record was picked by, set at the pick: the slot's
    // entry may be read again later (a wrapped ring) while its record stays. A
    // record read from a criteria file has the date its title shows; DateKnown is
    // false when the title shows none.
    EntryDate Date{};
    bool DateKnown = false;
};

// ---- Converting the unit's words ----

// A current from its raw count: ((raw × scale) × ctRatio) in single precision.
float scaledCurrent(uint32_t raw, float scale, float ctRatio);

// Stores one sample (words w1-w8 as received; w7 and w8 are read for variant 4
// only) at `index` of the record. Variants below 3 carry no Binary9, Flag7 or
// plane point, variant 3 no plane point: those are stored as 0, so a record never
// shows what an earlier record of the slot left there. Indices from 100 up are
// not stored.
void storeRecordSample(CriteriaRecord& record, int index, const uint16_t (&w)[8], int variant,
                       float ctRatio);

// The entry's date and time as the list shows it: " %02x-%02x-%02x %02x:%02x:%02x".
std::string formatEntryDate(std::span<const uint8_t, 6> bcd);
// Back from a text: the first "dd-mm-yy hh:mm:ss" of decimal digits in it (a
// record title, a file's title); false when there is none.
bool entryDateFromText(const std::string& text, EntryDate* date);
// A list row: " %d. -> %s" from the list position and the date.
std::string formatEntryRow(int position, const std::string& date);

// ---- The reader's state ----

// 1: answers 7 are ignored and the poll timer asks for no entries. 1 at start-up;
// cleared when entry reading is switched on; set when it is switched off, while a
// record is transferred, when the panel is closed and on loss of link.
extern std::atomic<uint32_t> CriteriaPollingStopped;
// 0 while a record transfer runs; 1 at start-up.
extern std::atomic<uint32_t> RecordTransferStopped;
extern std::atomic<uint8_t> CriteriaReadSlot;      // slot of the next entry request
extern std::atomic<uint8_t> CriteriaReadStarted;   // the first entry of a pass has been shown
extern std::atomic<uint8_t> CriteriaWrapSeek;      // jumped to the oldest entry of a wrapped ring
extern std::atomic<uint8_t> CriteriaListPosition;  // list row the next entry fills
extern std::atomic<uint8_t> CriteriaEmptyCount;    // entries in a row not shown (wraps at 255)
extern std::atomic<uint8_t> CriteriaErrorCount;    // times that count passed 3 (wraps at 255)
extern std::atomic<uint8_t> RecordSlot;            // slot of the record transferred last
extern std::atomic<uint8_t> RecordSampleIndex;     // next sample expected
extern std::atomic<uint8_t> RecordTransferActive;  // from picking an entry until its record is in
// 1 once a picked entry's record is complete (every sample in, the title set);
// cleared by a pick and by ResetCriteriaList. Only such a record is saved,
// printed or exported.
extern std::atomic<uint8_t> RecordDataPresent;
// 1 from the pick of an entry until its record is complete, and after a loss of
// link cut its transfer; cleared by ResetCriteriaList. The slot then holds part
// of the new record over the rest of the old one.
extern std::atomic<uint8_t> RecordIncomplete;

// The criteria panel's handle (loaded at start-up, only hidden when closed).
extern SharedPanelHandle<CriteriaPanelControl, RecordViewControl> criteriaPanel;
// The current-transformer ratio the register's currents are scaled with: taken
// from the main panel's control each time the panel is opened (rej_kryt), read by
// the answer handlers.
extern std::atomic<float> CriteriaCtRatio;

// A copy of one slot (taken under the storage lock). Any thread.
CriteriaRecord criteriaRecord(int slot);
// Replaces a slot (tests that plot a record of their own). Any thread.
void setCriteriaRecord(int slot, const CriteriaRecord& record);

// ---- Operations ----

// Asks for the entry of CriteriaReadSlot and switches entry polling on; with on 0
// switches it off again at once and asks for the unit's status instead.
void StartCriteriaReading(int on);
// Empties the list and the displays and starts reading the entries from slot 0
// (without a request while a fresh connection waits for its first status reply).
// Any thread.
void ResetCriteriaList();
// Shows the entry of an answer 7 in the list, whose CriteriaCount the handler has
// taken (response thread). True when the operator is to be told that the
// register cannot be read (the handler shows that box once its lock is free).
bool ShowCriteriaEntry(uint8_t criteriaCount);

// Answers 7 and 12 (response thread). Neither names what it carries, so each is
// judged by the request it answers (registers/criteria_requests.h): an entry
// answer counts only for the slot the list waits for, asked since reading last
// restarted (opened, switched, reset, a pick, the panel closed, a loss of link);
// a record block only for the present pick's slot at the sample expected next.
void handleCriteriaEntry();
void handleCriteriaRecord();
// The exchange-end action: a request of code 7 or 12 is no longer on its way
// (execution thread).
void forgetEndedCriteriaRequest(uint8_t commandCode, bool answered);
// Payload bytes of answers 7 and 12 from a unit of its variant (unitIdentity). A shorter
// answer never reaches the handler: its exchange ends unanswered, and the request
// it answered is forgotten like any other.
size_t criteriaEntryAnswerLength();
size_t criteriaRecordAnswerLength();

// The criteria steps of the poll cycle: the entry poll, then the record poll.
void criteriaPollStep();

// Ends a transfer whose every sample is in and which the poll tick has not ended
// yet: the record is plotted, gets its title and may be saved (UI thread).
void finishTransferIfWhole();

// What a loss of link does here: the progress display goes, the readers stop.
void hideCriteriaProgress();
void stopCriteriaReaders();

// Start-up: the twenty empty rows and the reader's start values (UI thread).
void resetCriteriaToStartup();

// ---- Callbacks of the criteria panel and of its main-panel button ----
int rej_kryt(int panel, int control, UiEvent event, int data1, int data2);
int odczyt_rej_kryt(int panel, int control, UiEvent event, int data1, int data2);
int hide_kryt(int panel, int control, UiEvent event, int data1, int data2);
int clear_kryt(int panel, int control, UiEvent event, int data1, int data2);
int wybor_kryt(int panel, int control, UiEvent event, int data1, int data2);

}  // namespace wirak
