#pragma once
// What the command engine and the dispatcher need from the user interface: the
// program's boxes and the main-panel indicators they drive. The shell implements
// OperatorInterface on its run-time; tests install a recording one. Every method may be
// called from any thread (execution, response, reader and writer threads).

#include <cstdint>
#include <functional>
#include <string>

namespace wirak {

enum class BoxIcon : uint8_t { None, Error };
enum class BoxAnswer : uint8_t { Retry, Cancel };

// Colours of the link-quality indicator.
inline constexpr uint32_t kLinkQualityNormal = 0x009900;  // green
inline constexpr uint32_t kLinkQualitySilent = 0xFFFF00;  // yellow

// Values of the main-panel rings that mean "no link".
inline constexpr int kSwitchPositionNoLink = 4;
inline constexpr int kControlModeNoLink = 3;
inline constexpr int kBit4NoLink = 3;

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

    // Main-panel indicators.
    virtual void setCommunicationLed(bool on) = 0;
    virtual void setLinkQuality(int count) = 0;  // 0-10
    virtual void setLinkQualityColour(uint32_t rgb) = 0;
    virtual void setSwitchPosition(int value) = 0;  // 1-3 from the unit, 4 no link
    virtual void setControlMode(int value) = 0;     // 1 local, 2 remote, 3 no link
    virtual void setBit4Indicator(int value) = 0;   // 1 or 2 from the unit, 3 no link
    virtual void setActiveBank(int bank) = 0;       // 1 or 2
    virtual void setActiveBankDimmed(bool dimmed) = 0;
    virtual void setPollTimerEnabled(bool enabled) = 0;
};

// Installs the interface (the shell at start-up, before a port is opened; tests in
// their fixture). Without one, boxes are written to standard error, questions are
// answered Cancel and indicators are not shown.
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
