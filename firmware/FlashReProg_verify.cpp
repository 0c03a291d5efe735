// Flash verification without writing anything: the unit compares each page of a
// HEX file's image with its flash, or checks its whole flash against the block
// checksums it keeps and the program narrows a failing region down by halving.

#include <cstdio>
#include <string>

#include "app/contract/feature.h"
#include "app/runtime/ui_runtime.h"
#include "engine/flags.h"
#include "engine/ui.h"
#include "firmware/FlashReProg.h"
#include "firmware/FlashReProg_wait.h"
#include "link/INIT.h"
#include "link/RS_Radio.h"

namespace wirak {

using namespace flash;

namespace {

constexpr uint8_t kPageCompare = 0x66;
constexpr uint8_t kRegionCheck = 0x69;
constexpr uint8_t kPageStatus = 0x67;
constexpr uint32_t kFlashBase = 0xC00000;
constexpr uint16_t kFlashBlocks = 0x800;  // 64-byte blocks of the 128 KiB flash
constexpr uint32_t kBlockSize = 64;

void reportDoubtfulPage(uint32_t address) {
    ShowMessage("Błąd", kDoubtfulPageText + hexAddress(address) + kDoubtfulPageAdvice);
}

// Enters reply-wait mode for a check once what was queued before has ended: a
// status request still on the line would otherwise end inside the check.
void beginCheck() {
    waitForIdleQueue(10);
    ReplyWaitMode = 1;
    clearReplyFlags();
}

}  // namespace

int ComparePages() {
    int bad = 0;
    beginCheck();
    const int dialog = ui().createProgressDialog(
        "Proszę czekać trzy minuty", "Postęp weryfikacji pamieci FLASH", true, "Przerwij");
    const uint32_t length = ImageEnd - ImageStart;
    uint32_t offset = 0;
    bool aborted = false;
    // Every page, the loader's own window included.
    while (offset < length && !aborted) {
        ui().processPendingEvents();
        const uint32_t pageAddress = ImageStart + offset;
        appendImagePage(pageAddress, offset);
        clearReplyFlags();
        sendEx(kPageCompare, kPageStatus, 1, 10, 10);
        awaitReply();
        if (ReplyFailed) {
            ReplyFailed = 0;
            ui().discardProgressDialog(dialog);
            return kFlashNoAnswer;
        }
        if (FlashStatus != 1) {
            bad = 1;
            reportDoubtfulPage(pageAddress);
        }
        aborted = ui().updateProgressDialog(dialog, percentOf(offset, length)) == 1;
    }
    ui().discardProgressDialog(dialog);
    return bad == 0 ? kFlashEqual : kFlashDiffers;
}

int CheckRegions() {
    uint32_t base = kFlashBase;
    uint16_t count = kFlashBlocks;
    beginCheck();
    appendValue(base);
    appendValue(count);
    sendEx(kRegionCheck, kPageStatus, 1, 10, 80);
    awaitReply();
    if (ReplyFailed) {
        ReplyFailed = 0;
        return kFlashNoAnswer;
    }
    if (FlashStatus == 1) return kFlashEqual;
    // The unit halves its region in step: each request checks the first half of
    // the last one, so a correct half puts the fault in the other.
    while (count > 1) {
        clearReplyFlags();
        count = static_cast<uint16_t>(count / 2);
        sendEx(kRegionCheck, kPageStatus, 1, 10, 20);
        awaitReply();
        if (ReplyFailed) {
            clearReplyFlags();
            return kFlashNoAnswer;
        }
        if (FlashStatus == 1) base += count * kBlockSize;
    }
    reportDoubtfulPage(base);
    return kFlashDiffers;
}

int DWeryfikacja_FLASH(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    FlashOperation operation;
    if (!operation.started()) return 0;
    if (!PortOpen) {
        ShowMessage(kUnitTitle, kNoPortText);
        return 0;
    }
    std::string path;
    if (!chooseHexFile("Odczyt danych do weryfikacji pamięci FLASH Wiraka", &path)) return 0;
    shell().setPollTimer(false);
    if (std::FILE* file = OpenHexFile(path)) {
        if (ReadHexImage(file)) {
            showCheckResult(ComparePages());
            ReplyWaitMode = 0;
        }
        std::fclose(file);
    }
    shell().setPollTimer(true);
    return 0;
}

int SWeryfikacja_FLASH(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    FlashOperation operation;
    if (!operation.started()) return 0;
    if (!PortOpen) {
        ShowMessage(kUnitTitle, kNoPortText);
        return 0;
    }
    shell().setPollTimer(false);
    showCheckResult(CheckRegions());
    ReplyWaitMode = 0;
    shell().setPollTimer(true);
    return 0;
}

}  // namespace wirak
