// Flash programming: the image of a HEX file written into the unit page by page.
//
// The update tests the link with the EnterBOOT echo, restarts the unit into its
// loader, tests the link again, writes the pages of 128 bytes (each confirmed by
// the unit with its status and address) and restarts the unit into the new
// firmware. Every unclear page answer becomes a Retry/Cancel question; writing
// then resumes at a 256-byte boundary at or below the page. A failed or cancelled
// update ends with an attempt to restart the unit, so that it does not stay in
// its loader.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "contract/feature.h"
#include "contract/write_question.h"
#include "engine/codes.h"
#include "engine/flags.h"
#include "engine/halfduplex.h"
#include "engine/operator.h"
#include "firmware/FlashReProg.h"
#include "firmware/FlashReProg_wait.h"
#include "link/INIT.h"
#include "link/READER.h"
#include "link/RS_Radio.h"
#include "platform/i18n.h"
#include "platform/sleep.h"
#include "platform/support_log.h"
#include "runtime/runtime.h"

namespace wirak {

std::atomic<uint8_t> FlashStatus{0};
std::atomic<uint32_t> FlashReturnedAddress{0};
uint16_t PageErrorCount = 0;

using namespace flash;

namespace {

constexpr int kEnterBootWords = 48;
constexpr uint16_t kSilentPageRetries = 9;  // lost answers in a row before the operator is asked
// A unit that has answered the restart order restarts and hears nothing for a
// few hundred milliseconds. The link test sent into that time is lost, and on
// the radio, where the squelch's noise after the request costs the test its only
// try, the update would then fail. Half a second covers the restart with margin
// and costs nothing beside the minutes of the pages.
constexpr uint32_t kRestartSettleMs = 500;

constexpr const char* kErrorTitle = N_("Błąd");
constexpr const char* kRetryPage = N_("Powtórzyć programowanie strony pamięci FLASH ?\n");

// Set when a page was passed over with a status the unit should never send: the
// update then ends as failed, not as done. User-interface thread.
bool pageLeftDoubtful = false;

uint32_t bitSeven(uint32_t address) {
    return address & 0x80;
}

// Writing resumes at the 256-byte boundary at or below `address`, and never past
// the page whose answer was unclear nor outside the image: a unit that names an
// address the program has not written yet, or none of the image, gets the page
// itself again.
void resumeAt(uint32_t address, uint32_t imageStart, uint32_t pageAddress, uint32_t& offset) {
    if (address < imageStart || address > pageAddress) address = pageAddress;
    offset = address - imageStart;
    if (bitSeven(imageStart + offset)) offset -= kFlashPageSize;
}

// A returned address that is not the page's: ask, and on Retry resume where the
// unit says. `context` is " przy zapisie" or " przy powtórce zapisu".
int askAboutReturnedAddress(const char* context, uint32_t imageStart, uint32_t pageAddress,
                            uint32_t& offset) {
    uint32_t returned = FlashReturnedAddress;
    std::string text;
    if (returned % kFlashPageSize == 0) {
        text = format(tr("Zwrócony adres: %1%2 pamięci FLASH Wiraka jest nieprawidlowy !!!\n\t\t"),
                      hexAddress(returned), tr(context));
    } else {
        text = format(tr("Zwrócony adres: %1%2 pamięci FLASH Wiraka jest niepodzielny przez 128 "
                         "!!!\n\t\t\t"),
                      hexAddress(returned), tr(context));
        returned -= returned % kFlashPageSize;
    }
    text += tr(kRetryPage);
    if (!AskRetry(kErrorTitle, text)) return 0;
    resumeAt(returned, imageStart, pageAddress, offset);
    return 1;
}

// Status 0: the page was not written. `what` names the write that failed, with
// the page's address as its %1.
int askAboutUnwrittenPage(const char* what, uint32_t imageStart, uint32_t pageAddress,
                          uint32_t& offset) {
    if (!AskRetry(kErrorTitle, format(tr(what), hexAddress(pageAddress)) + tr(kRetryPage)))
        return 0;
    resumeAt(pageAddress, imageStart, pageAddress, offset);
    return 1;
}

// Neither the page write nor the status query was answered: the same page again,
// silently for the first lost answers in a row, then only with the operator's word.
int retryLostPage(uint32_t imageStart, uint32_t pageAddress, uint32_t& offset) {
    ReplyFailed = 0;
    ++PageErrorCount;
    if (PageErrorCount >= kSilentPageRetries) {
        const std::string text = format(
            tr("\tBłąd transmisji radiowej podczas programowania\npamięci FLASH Wiraka "
               "!!!\nPowtórzyć wysłanie zapisu strony pamięci zaczynającej się od adresu:%1"),
            hexAddress(pageAddress));
        if (!AskRetry(kErrorTitle, text)) return 0;
    }
    offset = pageAddress - imageStart;
    return 1;
}

// The page write went unanswered: ask the unit what became of the page.
int askPageStatus(uint32_t imageStart, uint32_t pageAddress, uint32_t& offset) {
    ReplyFailed = 0;
    sendEx(kCmdFirmwareStepStatus, kRespFirmwareStep, 1, 20, 10);
    awaitReply();
    if (ReplyFailed) return retryLostPage(imageStart, pageAddress, offset);
    if (FlashStatus == 1 && FlashReturnedAddress == pageAddress) return 1;
    if (FlashStatus == 0)
        return askAboutUnwrittenPage(
            N_("Błąd powtórzenia zapisu pamięci FLASH Wiraka o adresie: %1 !!!\n"), imageStart,
            pageAddress, offset);
    if (FlashReturnedAddress != pageAddress)
        return askAboutReturnedAddress(N_(" przy powtórce zapisu"), imageStart, pageAddress,
                                       offset);
    return -1;  // a status the unit should never send: as below
}

// Whatever the unit says about a page the program has no rule for.
int passOverOddAnswer(uint32_t pageAddress) {
    ReplyDone = 0;
    pageLeftDoubtful = true;
    ShowMessage(kErrorTitle,
                format(tr("\t\t\tBłąd logiki programu !!!\nNastąpi pominięcie błędu w trakcie "
                          "zapisu strony pamięci zaczynającej się od adresu:%1"),
                       hexAddress(pageAddress)));
    return 1;
}

// A restart that awaits no answer: the unit restarts at once.
void sendRestartCopy() {
    sendEx(kCmdFirmwareRestart, kCmdStatus, 1, 0, 1);
}

// The pages of the image, from the first; 0 when the operator stopped.
int writePages(int dialog) {
    const uint32_t length = ImageEnd - ImageStart;
    uint32_t offset = 0;
    while (offset < length) {
        const uint32_t pageAddress = ImageStart + offset;
        runtime().updateProgressDialog(dialog, percentOf(offset, length));
        if (inLoaderWindow(pageAddress)) {
            offset += kFlashPageSize;
            continue;
        }
        appendImagePage(pageAddress, offset);
        clearReplyFlags();
        sendEx(kCmdFirmwareStep, kRespFirmwareStep, 1, 1, 410);
        if (CheckPageReply(ImageStart, pageAddress, offset) == 0) return 0;
        SleepMs(200);
    }
    return 1;
}

}  // namespace

void handleEnterBootAnswer() {
    // An echo shorter than the request would leave the words of an earlier
    // answer in the buffer to be read as this one's.
    const size_t payload = ASC1_receive_bufor[0] > 0 ? ASC1_receive_bufor[0] - 1u : 0u;
    uint8_t status = payload >= kEnterBootWords * 4u ? 1 : 0;
    for (int i = 0; i < kEnterBootWords; ++i) {
        uint32_t word = 0;
        TakeFromResponse(&word, sizeof word);
        if (word != kEnterBootWord) status = 0;
    }
    FlashStatus = status;
}

void handlePageAnswer() {
    uint8_t status = 0;
    uint32_t address = 0;
    TakeFromResponse(&status, 1);
    TakeFromResponse(&address, sizeof address);
    FlashStatus = status;
    FlashReturnedAddress = address;
    char line[80];
    std::snprintf(line, sizeof line, "firmware: page answer status %u address 0x%06X", status,
                  unsigned(address));
    supportNote(line);
}

void handleRestartAnswer() {
    if (!ReplyWaitMode)
        ShowMessage(N_("RS232 Komunikat"), N_("Odebrano odpowiedź z kodem RESET_WIR !!!\n"));
}

bool TestLink() {
    waitForIdleQueue(20);
    FlashStatus = 0;
    for (int i = 0; i < kEnterBootWords; ++i) appendValue(kEnterBootWord);
    clearReplyFlags();
    sendEx(kCmdFirmwareCheck, kCmdFirmwareCheck, 1, 1, 100);
    awaitReply();
    if (ReplyFailed) {
        // Once more without the words: the unit still holds them.
        ReplyFailed = 0;
        sendBasic(kCmdFirmwareCheck, 1, 100);
        awaitReply();
        if (ReplyFailed) {
            ReplyFailed = 0;
            ShowMessage(
                kErrorTitle,
                N_("Zbyt słaba komunikacja radiowa aby przeprowadzić\nprogramowanie pamięci "
                   "FLASH Wiraka !!!\n"));
            return false;
        }
    }
    if (FlashStatus != 0) return true;
    ShowMessage(kErrorTitle,
                N_("Zbyt słaba komunikacja radiowa w kierunku od Wiraka\naby przeprowadzić "
                   "programowanie pamięci FLASH Wiraka !!!\n(EnterBOOT z ErrorFlash)\n"));
    return false;
}

bool RestartUnit() {
    // Three restarts that await nothing, so that one gets through the radio.
    waitForIdleQueue(10);
    SleepMs(20);
    SleepMs(100);
    sendRestartCopy();
    waitForIdleQueue(10);
    SleepMs(20);
    SleepMs(10);
    clearReplyFlags();
    discardFrame();
    sendRestartCopy();
    waitForIdleQueue(10);
    SleepMs(20);
    clearReplyFlags();
    SleepMs(10);
    discardFrame();
    sendRestartCopy();
    waitForIdleQueue(10);
    SleepMs(20);
    clearReplyFlags();
    // The operator's events wait until the update has ended: an exit or another
    // port run here would close the port while the unit is between restarts.
    SleepMs(320);
    discardFrame();

    // Status requests while the unit comes up, answers not awaited.
    sendEx(kCmdStatus, kCmdStatus, 3, 0, 50);
    SleepMs(20);
    SleepMs(20);
    discardFrame();
    sendEx(kCmdStatus, kCmdStatus, 1, 0, 0);
    SleepMs(20);
    SleepMs(200);

    // The restart that must be answered; the ones before must have ended first,
    // or the end of one of them would be taken for this one's.
    waitForIdleQueue(10);
    clearReplyFlags();
    discardFrame();
    sendEx(kCmdFirmwareRestart, kCmdFirmwareRestart, 1, 10, 10);
    awaitReply();
    if (!ReplyFailed) return true;
    ReplyFailed = 0;
    ShowMessage(kErrorTitle,
                N_("Błąd transmisji radiowej podczas ponownego\nuruchomienia Wiraka !!!\n"));
    return false;
}

int CheckPageReply(uint32_t imageStart, uint32_t pageAddress, uint32_t& offset) {
    awaitReply();
    int result = -1;
    if (ReplyFailed) {
        result = askPageStatus(imageStart, pageAddress, offset);
    } else if (FlashStatus == 1 && FlashReturnedAddress == pageAddress) {
        PageErrorCount = 0;
        result = 1;
    } else if (FlashStatus == 0) {
        FlashStatus = 1;
        result = askAboutUnwrittenPage(N_("Błąd zapisu pamięci FLASH Wiraka o adresie: %1 !!!\n"),
                                       imageStart, pageAddress, offset);
    } else if (FlashReturnedAddress != pageAddress) {
        result = askAboutReturnedAddress(N_(" przy zapisie"), imageStart, pageAddress, offset);
    }
    return result >= 0 ? result : passOverOddAnswer(pageAddress);
}

// The steps of a programming; ProgramFlash logs its verdict.
static int programFlashSteps();

int ProgramFlash() {
    const int verdict = programFlashSteps();
    supportNote(std::string("firmware: verdict: ") + (verdict == kProgramDone ? "done"
                                                      : verdict == kProgramNotRestarted
                                                          ? "written, restart not confirmed"
                                                          : "failed"));
    return verdict;
}

static int programFlashSteps() {
    ReplyWaitMode = 1;
    supportNote("firmware: step: link test");
    if (!TestLink()) return kProgramFailed;
    supportNote("firmware: step: restart into the loader");
    if (!RestartUnit()) {
        ReplyWaitMode = 0;
        return kProgramFailed;
    }
    SleepMs(kRestartSettleMs);
    supportNote("firmware: step: link test in the loader");
    if (!TestLink()) return kProgramFailed;
    supportNote("firmware: step: page writes");
    FlashStatus = 1;
    PageErrorCount = 0;
    pageLeftDoubtful = false;
    // The dialog cannot abort: a unit left between two pages is worse than waiting.
    const int dialog = runtime().createProgressDialog(N_("Proszę czekać cztery minuty"),
                                                      N_("Postęp zapisu pamieci FLASH"), true, "");
    if (writePages(dialog) == 0) {
        runtime().discardProgressDialog(dialog);
        ReplyWaitMode = 0;
        return kProgramFailed;
    }
    supportNote("firmware: step: restart into the new firmware");
    const bool restarted = RestartUnit();
    runtime().discardProgressDialog(dialog);
    ReplyWaitMode = 0;
    if (pageLeftDoubtful) return kProgramFailed;
    return restarted ? kProgramDone : kProgramNotRestarted;
}

namespace {

// A page takes its request and answer on the line and the pause after it: the
// whole flash (about a thousand pages) in some four minutes.
constexpr double kSecondsPerPage = 0.25;

// The pages the update writes: the image's, the loader's window apart.
uint32_t pagesToWrite() {
    uint32_t pages = 0;
    for (uint32_t address = ImageStart; address < ImageEnd; address += kFlashPageSize)
        if (!inLoaderWindow(address)) ++pages;
    return pages;
}

// What the update will do, asked whatever the write question is set to: a unit
// with a wrong firmware cannot be put back from the panel.
bool confirmUpdate(const std::string& path) {
    std::error_code error;
    const auto fileBytes = std::filesystem::file_size(path, error);
    const uint32_t pages = pagesToWrite();
    const auto seconds = static_cast<int>(std::lround(pages * kSecondsPerPage));
    WriteQuestion q;
    q.alwaysAsked = true;
    q.lines.push_back(writtenLine(tr("Plik"), path));
    q.lines.push_back(writtenLine(
        tr("Rozmiar"), format(tr("%1 B, obraz %2 B"), error ? 0 : static_cast<uint64_t>(fileBytes),
                              ImageEnd - ImageStart)));
    q.lines.push_back(writtenLine(tr("Strony"), format(tr("%1 po %2 B"), pages, kFlashPageSize)));
    q.lines.push_back(writtenLine(tr("Przewidywany czas"),
                                  format(tr("około %1 min %2 s"), seconds / 60, seconds % 60)));
    return confirmWrite(q);
}

// The file is read and, when it holds a valid image and the operator agrees,
// written into the unit.
void programFromFile(std::FILE* file, const std::string& path) {
    if (ReadHexImage(file) == 0) return;
    if (!confirmUpdate(path)) return;
    waitForIdleQueue(10);
    switch (ProgramFlash()) {
        case kProgramDone:
            ShowMessage(N_("Komunikat"),
                        N_("Programowanie pamięci FLASH Wiraka\nzostało wykonane prawidłowo.\n"));
            return;
        case kProgramNotRestarted:
            // Every page is in the unit; only its start into the new firmware is
            // in doubt, which a comparison with the file settles.
            ShowMessage(kErrorTitle,
                        N_("Wszystkie strony pamięci FLASH Wiraka zostały zapisane\ni potwierdzone "
                           "przez Wiraka, ale jego ponowne uruchomienie\nnie zostało potwierdzone."
                           "\n\nPrzed dalszą pracą wykonaj weryfikację pamięci FLASH\nz tym samym "
                           "plikiem.\n"));
            break;
        default:
            ShowMessage(kErrorTitle,
                        N_("Programowanie pamięci FLASH Wiraka\nzostało wykonane nieprawidłowo "
                           "!!!\nWirak jest uskodzony !!!\n"));
            break;
    }
    // The unit must not stay in its loader.
    ReplyWaitMode = 1;
    (void)RestartUnit();
    ReplyWaitMode = 0;
}

}  // namespace

int UpgradeKELMa(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    FlashOperation operation;
    if (!operation.started()) return 0;
    if (!PortOpen) {
        ShowMessage(kUnitTitle, kNoPortText);
        return 0;
    }
    if (LinkSuspended) {
        ShowMessage(
            kUnitTitle,
            N_("\t\tKomunikacja jest zatrzymana!.\n\tZapis pamięci FLASH wymaga komunikacji "
               "z Wirakem.\nOdczytaj nastawy Wiraka i spróbuj ponownie zapisać pamięć "
               "FLASH."));
        return 0;
    }
    std::string path;
    if (!chooseHexFile(N_("Odczyt danych do zmiany oprogramowania - Wiraka!"), &path)) return 0;
    shell().setPollTimer(false);
    if (std::FILE* file = OpenHexFile(path)) {
        programFromFile(file, path);
        std::fclose(file);
    }
    shell().setPollTimer(true);
    return 0;
}

}  // namespace wirak
