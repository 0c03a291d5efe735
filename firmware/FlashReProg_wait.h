#pragma once
// How the firmware module talks to the unit while it waits for the answers
// itself (reply-wait mode), and the small pieces its callbacks share.
// User-interface thread.

#include <cstdint>
#include <string>

#include "platform/i18n.h"

namespace wirak::flash {

// Waits until nothing is queued and no exchange still runs: woken when the
// engine frees a slot or ends an execution thread, and looking every stepMs besides.
// A command that awaited no answer is only over once its exchange has ended:
// until then it may still mark the reply flags.
void waitForIdleQueue(uint32_t stepMs);

// Clears reply-done and reply-failed.
void clearReplyFlags();

// Waits for reply-done, and clears it: woken the moment the answer is handled,
// and looking at the flag every 10 ms besides. Reply-failed then tells whether
// the awaited answer came.
void awaitReply();

// Queue a command as QueueCommandEx / QueueCommand would, with the code recorded
// in LastCommandCode. A command the queue refuses (no port any more, a suspended
// link) ends as an unanswered exchange does: reply-failed and reply-done set, so
// that a caller waiting for it is never left waiting.
void sendEx(uint8_t code, uint8_t expectedCode, uint32_t transmissions, uint32_t repeats,
            uint32_t replyTimeoutMs);
void sendBasic(uint8_t code, uint32_t repeats, uint32_t replyTimeoutMs);

// Appends the page of the image at `offset` to the request: its address, then 128
// bytes of the image, zero bytes once the image has ended. The offset moves on
// by the page.
void appendImagePage(uint32_t pageAddress, uint32_t& offset);

// Drops an answer the receiver still holds, so that it is not taken for the next.
void discardFrame();

// An address as the texts show it: lower-case hex without a prefix.
std::string hexAddress(uint32_t address);

// trunc(100 * done / total).
int percentOf(uint32_t done, uint32_t total);

// Asks for a HEX file (*.h86 or *.hex) in the current folder; true with its path
// when an existing file was chosen.
bool chooseHexFile(const char* title, std::string* path);

// The texts of the module that more than one operation shows.
inline constexpr const char* kUnitTitle = N_("komunikat - Wirak -");
inline constexpr const char* kNoPortText =
    N_("Błednie wybrany port komunikacyjny.\nKomunikacja jest zatrzymana.\nWbierz prawidłowy port "
       "komunikacyjny.");
inline constexpr const char* kVerifiedText =
    N_("Weryfikacja pamięci FLASH Wiraka\nwykonana została ze skutkiem pozytywnym.\n");
inline constexpr const char* kNotVerifiedText = N_(
    "       Weryfikacja pamięci FLASH Wiraka\nwykonana została ze skutkiem negatywnym !!!\n\n    "
    "Należy ponownie zapisać pamięć FLASH. ");

// While one of the module's operations runs, its buttons do nothing: the page
// comparison lets the user interface run the events that waited, and a second
// operation must not start inside the first.
class FlashOperation {
  public:
    FlashOperation();
    ~FlashOperation();
    FlashOperation(const FlashOperation&) = delete;
    FlashOperation& operator=(const FlashOperation&) = delete;
    // False when another operation was already running.
    bool started() const { return started_; }

  private:
    bool started_;
};

// Shows the result of a comparison with the file or of the unit's own check.
void showCheckResult(int result);

}  // namespace wirak::flash
