#pragma once
// What the command engine and the dispatcher need from the user interface: the
// program's boxes, and what they learn of the link and of the unit for the
// operator to see, in their own terms (the shell shows them on the main panel).
// The shell implements OperatorInterface on its run-time; tests install a
// recording one. Every method may be called from any thread (execution,
// response, reader and writer threads).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace wirak {

enum class BoxIcon : uint8_t { None, Error };
enum class BoxAnswer : uint8_t { Retry, Cancel };

// The unit's state as its status flags report it; Unknown while there is no link.
enum class SwitchState : uint8_t { Unknown, Closed, Open, Faulty };
enum class ControlMode : uint8_t { Unknown, Local, Remote };
enum class TripState : uint8_t { Unknown, NotTripped, Tripped };

struct UnitStatus {
    // Empty when the flags name no position: the position last reported stands.
    std::optional<SwitchState> switchState = SwitchState::Unknown;
    ControlMode controlMode = ControlMode::Unknown;
    TripState trip = TripState::Unknown;
    // The bank the unit works with (1 or 2); 0 when not known, and the bank
    // last reported stands (with its lock).
    int activeBank = 0;
    bool activeBankLocked = false;  // the unit takes no change of bank now
};

class OperatorInterface {
  public:
    virtual ~OperatorInterface() = default;

    // A system-modal box without owner with one OK button; returns once the
    // operator has closed it.
    virtual void messageBox(const std::string& title, const std::string& text, BoxIcon icon) = 0;
    // The same box where the caller need not wait for the operator: a frontend
    // that can, shows it without holding the calling thread (the link's and the
    // engine's threads, whose exchanges go on meanwhile) and runs `closed` once
    // it is closed. By default it is messageBox.
    virtual void postMessageBox(const std::string& title, const std::string& text, BoxIcon icon,
                                std::function<void()> closed) {
        messageBox(title, text, icon);
        closed();
    }
    // A system-modal Retry/Cancel box with an error icon; returns the choice.
    virtual BoxAnswer retryCancelBox(const std::string& title, const std::string& text) = 0;

    // The link's and the unit's state as the engine and the dispatcher learn them.
    // An answer came (true), or the link is gone (false).
    virtual void linkActivity(bool answered) = 0;
    // The link-quality window's count: answered waits among the last ten (0-10).
    virtual void linkQuality(int answered) = 0;
    // The last exchange was answered (true) or went unanswered (false).
    virtual void linkResponding(bool responding) = 0;
    // The unit's status flags, or the unit's state unknown once the link is gone.
    virtual void unitStatus(const UnitStatus& status) = 0;
    // The bank the unit works with (1 or 2), as its last answer on it says.
    virtual void activeBankConfirmed(int bank) = 0;
    // The port is given up: the poll cycle stops until a port is opened again.
    virtual void pollingStopped() = 0;
};

// Installs the interface (the shell at start-up, before a port is opened; tests in
// their fixture). Without one, boxes are written to standard error, questions are
// answered Cancel and the state of the link and of the unit is not shown.
void setOperatorInterface(OperatorInterface* op);
OperatorInterface& operatorInterface();

// The program's message box: OK button, no icon. MessageBoxOpen counts it while
// it is shown. Titles in use: "RS232 Komunikat", "komunikat - Wirak -", "Błąd RS232".
void ShowMessage(const std::string& title, const std::string& text);

// A Retry/Cancel box with an error icon, counted in MessageBoxOpen while shown;
// true when the operator chose Retry.
bool AskRetry(const std::string& title, const std::string& text);

// The engine's own warnings: a system-modal box titled "Błąd" with an error icon
// and an OK button, counted in MessageBoxOpen while shown.
void showErrorBox(const std::string& text);

// Any other system-modal OK box of the engine, counted like the others. Each OK
// box goes through here (OperatorInterface::postMessageBox): on a thread of the link or
// the engine it does not hold the exchange until the operator has closed it.
void showSystemBox(const std::string& title, const std::string& text, BoxIcon icon);

}  // namespace wirak
