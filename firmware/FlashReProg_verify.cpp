// Flash verification without writing anything: the unit compares each page of a
// HEX file's image with its flash, or checks its whole flash against the block
// checksums it keeps and the program narrows a failing region down by halving.
// A comparison is reported once, when it has ended: the differing pages in one
// list, then one verdict.

#include <cstdio>
#include <string>

#include "contract/feature.h"
#include "engine/codes.h"
#include "engine/flags.h"
#include "engine/operator.h"
#include "firmware/FlashReProg.h"
#include "firmware/FlashReProg_wait.h"
#include "link/INIT.h"
#include "link/RS_Radio.h"
#include "runtime/runtime.h"
#include "platform/i18n.h"

namespace wirak {

using namespace flash;

namespace {

constexpr uint16_t kFlashBlocks = 0x800;  // 64-byte blocks of the 128 KiB flash
constexpr uint32_t kBlockSize = 64;
// A lost answer can leave the unit one halving ahead of the program; one new
// start from a named region puts them in step for good. More than that means
// answers that belong to no question: the check then names no block.
constexpr int kRegionRestarts = 3;
// How many runs of differing pages the final list names; a file that is not the
// unit's firmware differs nearly everywhere.
constexpr size_t kListedRuns = 24;
constexpr size_t kRunsPerLine = 4;

void reportDoubtfulPage(uint32_t address) {
    ShowMessage(N_("Błąd"), format(tr("Strona pamięci FLASH zaczynająca się od adresu: %1 jest "
                                      "niepewna lub uszkodzona !!!\n\t\tNależy ponownie zapisać "
                                      "pamięć FLASH."),
                                   hexAddress(address)));
}

// Enters reply-wait mode for a check once what was queued before has ended: a
// status request still on the line would otherwise end inside the check.
void beginCheck() {
    waitForIdleQueue(10);
    ReplyWaitMode = 1;
    clearReplyFlags();
}

// The pages as runs of neighbours, "c00000-c00380, c00800", a few runs a line.
std::string pageRuns(const std::vector<uint32_t>& pages) {
    std::string text;
    size_t runs = 0;
    for (size_t i = 0; i < pages.size();) {
        size_t last = i;
        while (last + 1 < pages.size() && pages[last + 1] == pages[last] + kFlashPageSize) ++last;
        if (runs == kListedRuns) {
            text += ",\n...";
            break;
        }
        if (runs > 0) text += runs % kRunsPerLine == 0 ? ",\n" : ", ";
        text += hexAddress(pages[i]);
        if (last > i) text += "-" + hexAddress(pages[last]);
        ++runs;
        i = last + 1;
    }
    return text;
}

// The differing pages outside the loader's window, in one box: a single page
// with the unit's own words, several as a list.
void reportDifferingPages(const std::vector<uint32_t>& pages) {
    if (pages.empty()) return;
    if (pages.size() == 1) {
        reportDoubtfulPage(pages[0]);
        return;
    }
    ShowMessage(N_("Błąd"), format(tr("Strony pamięci FLASH zaczynające się od adresów:\n%1\nsą "
                                      "niepewne lub uszkodzone !!! (razem stron: %2)\n\t\tNależy "
                                      "ponownie zapisać pamięć FLASH."),
                                   pageRuns(pages), pages.size()));
}

// Programming never writes the loader's window, so the unit keeps its own loader
// there whatever the file holds: a difference there is no damage.
std::string windowLine(const PageComparison& report) {
    if (report.windowDiffering.empty()) return "";
    return format(tr("\nOkno programu ładującego %1-%2 różni się od pliku.\nZapis pamięci FLASH "
                     "nie zmienia tego okna,\nwięc nie świadczy to o uszkodzeniu.\n"),
                  hexAddress(kLoaderWindowStart), hexAddress(kLoaderWindowEnd - 1));
}

// The one report of a comparison: the differing pages, then the verdict.
void showComparison(int result, const PageComparison& report) {
    reportDifferingPages(report.differing);
    switch (result) {
        case kFlashAborted:
            ShowMessage(N_("Komunikat"),
                        format(tr("Weryfikacja pamięci FLASH Wiraka została przerwana\npo "
                                  "porównaniu %1 z %2 stron.\n"),
                               report.pagesCompared, report.pagesTotal) +
                            windowLine(report));
            break;
        case kFlashEqual:
            ShowMessage(N_("Komunikat"), tr(kVerifiedText) + windowLine(report));
            break;
        case kFlashDiffers:
            ShowMessage(N_("Błąd"), tr(kNotVerifiedText) + windowLine(report));
            break;
        default:
            showCheckResult(result);
            break;
    }
}

// One region check: with `named` the request carries the region, which the unit
// then takes as its own; without, the unit halves its last region and checks the
// first half. The answer carries the base of the region the unit checked.
struct RegionAnswer {
    bool answered = false;
    bool intact = false;
    uint32_t base = 0;
};

RegionAnswer askRegion(uint32_t base, uint16_t blocks, bool named, uint32_t replyTimeoutMs) {
    clearReplyFlags();
    if (named) {
        appendValue(base);
        appendValue(blocks);
    }
    sendEx(kCmdFirmwareVerify, kRespFirmwareStep, 1, 10, replyTimeoutMs);
    awaitReply();
    if (ReplyFailed) {
        clearReplyFlags();
        return {};
    }
    return {true, FlashStatus == 1, FlashReturnedAddress};
}

struct Region {
    uint32_t base;
    uint16_t blocks;
};

}  // namespace

int ComparePages(PageComparison& report) {
    report = {};
    beginCheck();
    const int dialog = runtime().createProgressDialog(
        N_("Proszę czekać trzy minuty"), N_("Postęp weryfikacji pamieci FLASH"), true, N_("Przerwij"));
    const uint32_t length = ImageEnd - ImageStart;
    report.pagesTotal = (length + kFlashPageSize - 1) / kFlashPageSize;
    uint32_t offset = 0;
    bool aborted = false;
    // Every page, the loader's own window included: a file may carry the loader.
    while (offset < length && !aborted) {
        runtime().processPendingEvents();
        const uint32_t pageAddress = ImageStart + offset;
        appendImagePage(pageAddress, offset);
        clearReplyFlags();
        sendEx(kCmdFirmwareBlock, kRespFirmwareStep, 1, 10, 10);
        awaitReply();
        if (ReplyFailed) {
            ReplyFailed = 0;
            runtime().discardProgressDialog(dialog);
            return kFlashNoAnswer;
        }
        ++report.pagesCompared;
        if (FlashStatus != 1)
            (inLoaderWindow(pageAddress) ? report.windowDiffering : report.differing)
                .push_back(pageAddress);
        aborted = runtime().updateProgressDialog(dialog, percentOf(offset, length)) == 1;
    }
    runtime().discardProgressDialog(dialog);
    // Only a whole comparison gives a verdict; the pages that differed before an
    // abort are still reported.
    if (offset < length) return kFlashAborted;
    return report.differing.empty() ? kFlashEqual : kFlashDiffers;
}

int CheckRegions() {
    beginCheck();
    // The fault lies in `region`; `before` is the region one step back, which
    // the answer of the last step cannot have spoiled.
    Region region{kFlashStart, kFlashBlocks};
    Region before = region;
    int restarts = 0;
    for (;;) {
        const RegionAnswer a = askRegion(region.base, region.blocks, true, 80);
        if (!a.answered) return kFlashNoAnswer;
        if (a.base == region.base) {
            if (a.intact) return kFlashEqual;
            break;
        }
        if (++restarts > kRegionRestarts) return kFlashUndecided;
    }
    // The unit halves its region in step: each request checks the first half of
    // the last one, so a correct half puts the fault in the other. A retransmitted
    // request has the unit halve once more, and the base it answers with then
    // differs from the program's at once or one step later: the check starts
    // again from the region before that step, naming every region from then on.
    bool named = false;
    while (region.blocks > 1) {
        const uint16_t half = static_cast<uint16_t>(region.blocks / 2);
        const RegionAnswer a = askRegion(region.base, half, named, named ? 80 : 20);
        if (!a.answered) return kFlashNoAnswer;
        if (a.base != region.base) {
            if (++restarts > kRegionRestarts) return kFlashUndecided;
            region = before;
            named = true;
            continue;
        }
        before = region;
        region = a.intact ? Region{region.base + half * kBlockSize,
                                   static_cast<uint16_t>(region.blocks - half)}
                          : Region{region.base, half};
    }
    reportDoubtfulPage(region.base);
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
    if (!chooseHexFile(N_("Odczyt danych do weryfikacji pamięci FLASH Wiraka"), &path)) return 0;
    shell().setPollTimer(false);
    if (std::FILE* file = OpenHexFile(path)) {
        if (ReadHexImage(file)) {
            PageComparison report;
            const int result = ComparePages(report);
            showComparison(result, report);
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
