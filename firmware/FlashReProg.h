#pragma once
// The firmware module: a unit's firmware replaced from an Intel HEX file over the
// normal link, and its flash checked against a file or by the unit itself.
//
// Everything runs on the user-interface thread inside the main panel's button
// callbacks. The callers wait for the answers themselves in reply-wait mode
// (engine/flags.h); the answers are taken on the response threads by the two
// handlers below. Reply-wait mode is left again on every path.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/types.h"

namespace wirak {

// ---- The Intel HEX image ----

inline constexpr uint32_t kFlashImageSize = 131072;  // two 64 KiB blocks
inline constexpr uint32_t kMaxHexRecordData = 128;
// The unit's program flash: 128 KiB from 0xC00000, its last byte at 0xC1FFFF.
inline constexpr uint32_t kFlashStart = 0xC00000;
inline constexpr uint32_t kFlashEnd = kFlashStart + kFlashImageSize;
// The text of one record as the file holds it, colon and checksum included.
inline constexpr size_t kMaxHexRecordText = 1 + 2 * (1 + 2 + 1 + kMaxHexRecordData + 1);

// The record last read by ReadHexRecord.
struct HexRecord {
    uint8_t count = 0;
    uint16_t address = 0;
    uint8_t type = 0;
    uint8_t data[kMaxHexRecordData] = {};
    char text[kMaxHexRecordText + 1] = {};  // what was read of it, from the colon on
    size_t textLength = 0;
};
extern HexRecord hexRecord;

// The image of the last file read, filled from index 0; ImageStart is the linear
// address of its first byte, ImageEnd the address just after its last. Valid
// after a successful ReadHexImage until the next read. User-interface thread.
extern uint8_t FlashImage[kFlashImageSize];
extern uint32_t ImageStart;
extern uint32_t ImageEnd;
extern uint16_t UpperAddress;  // the upper address of the last extended linear address record

// What ReadHexRecord found.
enum class HexRecordRead {
    None = 0,     // the file ended before another record began
    Whole = 1,    // a record with data, its checksum right
    Empty = 2,    // a record without data (the end record), its checksum right
    Damaged = 3,  // a character that is not a hex digit, more than 128 data bytes,
                  // a wrong checksum, or the file ended inside the record
};

// Reads the next record from an open file into hexRecord, passing over whatever
// stands before its colon. Digits may be upper or lower case.
HexRecordRead ReadHexRecord(std::FILE* file);

// What a HEX file held.
enum class HexImageResult {
    Valid,         // one gap-free run from 0xC00000 or 0xC10000, closed by an end record
    WrongStart,    // not an extended linear address record for 0x00C0 or 0x00C1 first
    SyntaxError,   // a damaged record, a gap, a record other than data, or no end record
    NoData,        // a well-formed file without a single byte for the flash
    PastFlashEnd,  // data beyond the flash's last byte, 0xC1FFFF
};

// What parseHexImage found wrong, for the operator's message.
struct HexImageProblem {
    std::string firstRecord;   // WrongStart: the text of the first record ("" when none)
    uint32_t recordStart = 0;  // PastFlashEnd: the record that runs past the flash,
    uint32_t recordEnd = 0;    // from its first byte to just after its last
};

// Reads a whole file into FlashImage, ImageStart and ImageEnd without a word to
// the operator. Pure logic on the open file.
HexImageResult parseHexImage(std::FILE* file, HexImageProblem* problem = nullptr);

// Opens the HEX file the operator chose, read-only in binary mode. Only a regular
// file no larger than a HEX file of the whole flash can be is opened (a FIFO, a
// device or a folder could block the program or never end); anything else is
// refused with a message naming the file, and null returned.
std::FILE* OpenHexFile(const std::string& path);

// parseHexImage, with a message for every file it refuses. Returns 1 for a
// valid image, 0 for a refused file; nothing has then been sent to a unit. The
// caller opens the file (OpenHexFile) and closes it.
int ReadHexImage(std::FILE* file);

// ---- Flash programming ----

// The fixed word that EnterBOOT sends 48 times and expects back.
inline constexpr uint32_t kEnterBootWord = 0xA55AC33C;
inline constexpr uint32_t kFlashPageSize = 128;
// The loader's own window, never written.
inline constexpr uint32_t kLoaderWindowStart = 0xC04000;
inline constexpr uint32_t kLoaderWindowEnd = 0xC04400;

inline bool inLoaderWindow(uint32_t pageAddress) {
    return pageAddress >= kLoaderWindowStart && pageAddress < kLoaderWindowEnd;
}

// 1 after an EnterBOOT answer whose echo matched, else 0; the status of the last
// page answer. Written by the response threads and by the waiting caller.
extern std::atomic<uint8_t> FlashStatus;
// The address in the last page answer; written by the response threads.
extern std::atomic<uint32_t> FlashReturnedAddress;
// Page writes without an answer since the last cleanly confirmed page. UI thread.
extern uint16_t PageErrorCount;

// Main-panel callbacks (commit): the firmware update, the comparison of the flash
// with a file, and the unit's own check of its flash.
int UpgradeKELMa(int panel, int control, UiEvent event, int data1, int data2);
int DWeryfikacja_FLASH(int panel, int control, UiEvent event, int data1, int data2);
int SWeryfikacja_FLASH(int panel, int control, UiEvent event, int data1, int data2);

// What an update came to.
enum ProgramResult {
    kProgramFailed = 0,
    kProgramDone = 1,
    // Every page was written and confirmed, but the restart into the new
    // firmware was not answered.
    kProgramNotRestarted = 2,
};
// Writes the image into the unit: link test, restart into the loader, link test,
// the pages, restart; a ProgramResult. Reply-wait mode is set on entry and
// cleared on return, except after a failed link test (the caller's restart
// attempt follows, and the caller clears it).
int ProgramFlash();
// The EnterBOOT exchange; true when the echo came back right.
bool TestLink();
// The restart sequence; true when the final restart was answered.
bool RestartUnit();
// Judges the answer to the page write at pageAddress and may move the offset of
// the next page back. 1 go on, 0 stop.
int CheckPageReply(uint32_t imageStart, uint32_t pageAddress, uint32_t& offset);

// ---- Flash verification ----

// The results of both checks. Undecided: the quick check could not follow the
// unit's halving and names no block. Aborted: the operator broke the page
// comparison off.
enum FlashCheckResult {
    kFlashDiffers = 0,
    kFlashEqual = 1,
    kFlashNoAnswer = 2,
    kFlashUndecided = 3,
    kFlashAborted = 4,
};

// What a page comparison found, reported once it has ended.
struct PageComparison {
    uint32_t pagesTotal = 0;                // pages of the image
    uint32_t pagesCompared = 0;             // pages the unit answered for
    std::vector<uint32_t> differing;        // pages that differ, outside the loader's window
    std::vector<uint32_t> windowDiffering;  // pages of the loader's window that differ
};

// Compares the pages of the image with the unit's flash (abortable) and fills
// `report`; kFlashEqual, kFlashDiffers, kFlashNoAnswer or kFlashAborted. The
// loader's window decides nothing: programming never writes it.
int ComparePages(PageComparison& report);
// The unit checks its whole flash, then halves the failing region down to one
// 64-byte block; kFlashEqual, kFlashDiffers (the block reported), kFlashNoAnswer
// or kFlashUndecided.
int CheckRegions();

// Answer handlers: kCmdFirmwareCheck (the EnterBOOT echo), kRespFirmwareStep
// (status and address) and kCmdFirmwareRestart (the unit's reset: outside an
// update it is shown as a message, inside it only ends the wait).
void handleEnterBootAnswer();
void handlePageAnswer();
void handleRestartAnswer();

}  // namespace wirak
