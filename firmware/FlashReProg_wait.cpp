#include "firmware/FlashReProg_wait.h"

#include <cstdio>

#include "engine/flags.h"
#include "engine/halfduplex.h"
#include "engine/operator.h"
#include "firmware/FlashReProg.h"
#include "link/READER.h"
#include "link/RS_Radio.h"
#include "platform/sleep.h"
#include "runtime/runtime.h"
#include "platform/i18n.h"

namespace wirak::flash {

namespace {

// One of the module's operations runs; set and cleared by FlashOperation on the
// user-interface thread only.
bool operationRunning = false;

void failUnlessQueued(QueueResult result) {
    if (result == QueueResult::Queued) return;
    ReplyFailed = 1;
    markReplyDone();
}

}  // namespace

void waitForIdleQueue(uint32_t stepMs) {
    while (commandQueueCount() != 0 || executionThreadsRunning()) waitForExchangeProgress(stepMs);
}

void clearReplyFlags() {
    ReplyFailed = 0;
    ReplyDone = 0;
}

void awaitReply() {
    while (ReplyDone == 0) waitForExchangeProgress(10);
    ReplyDone = 0;
}

void sendEx(uint8_t code, uint8_t expectedCode, uint32_t transmissions, uint32_t repeats,
            uint32_t replyTimeoutMs) {
    LastCommandCode = code;
    failUnlessQueued(
        QueueCommandEx(LastCommandCode, expectedCode, transmissions, repeats, replyTimeoutMs));
}

void sendBasic(uint8_t code, uint32_t repeats, uint32_t replyTimeoutMs) {
    LastCommandCode = code;
    failUnlessQueued(QueueCommand(LastCommandCode, repeats, replyTimeoutMs));
}

void appendImagePage(uint32_t pageAddress, uint32_t& offset) {
    const uint32_t length = ImageEnd - ImageStart;
    appendValue(pageAddress);
    for (uint32_t i = 0; i < kFlashPageSize; ++i, ++offset) {
        const uint8_t byte = offset < length ? FlashImage[offset] : 0;
        appendValue(byte);
    }
}

void discardFrame() {
    ASC1_odebrano_ramke = 0;
}

std::string hexAddress(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", address);
    return text;
}

int percentOf(uint32_t done, uint32_t total) {
    return total == 0 ? 0 : static_cast<int>(uint64_t{done} * 100 / total);
}

bool chooseHexFile(const char* title, std::string* path) {
    // Only the unit's program files are offered, in either of their two forms.
    return runtime().openFilePopup(title, "*.h86", path, "*.h86; *.hex", true) ==
           FileSelection::ExistingFile;
}

FlashOperation::FlashOperation() : started_(!operationRunning) {
    operationRunning = true;
}

FlashOperation::~FlashOperation() {
    if (started_) operationRunning = false;
}

void showCheckResult(int result) {
    switch (result) {
        case kFlashEqual:
            ShowMessage(N_("Komunikat"), kVerifiedText);
            break;
        case kFlashUndecided:
            ShowMessage(N_("Błąd"),
                        N_("Szybka weryfikacja pamięci FLASH Wiraka wykazała błąd,\nale nie wskazała "
                        "uszkodzonego bloku: odpowiedzi Wiraka\nnie zgadzały się ze sprawdzanymi "
                        "obszarami.\nPowtórz weryfikację.\n"));
            break;
        case kFlashNoAnswer:
            ShowMessage(N_("Błąd"),
                        N_("Nie można wykonać weryfikacji pamięci FLASH Wiraka,\nponieważ wystąpił "
                        "brak komunikacji.\n"));
            break;
        default:
            ShowMessage(N_("Błąd"), kNotVerifiedText);
            break;
    }
}

}  // namespace wirak::flash
