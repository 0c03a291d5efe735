#include "device/link_diagnostics.h"

#include "engine/codes.h"
#include "engine/flags.h"
#include "engine/halfduplex.h"
#include "engine/operator.h"
#include "link/READER.h"
#include "platform/i18n.h"
#include "platform/sleep.h"
#include "runtime/text.h"

namespace wirak {

namespace {

constexpr uint32_t kReplyTimeoutMs = 300;
constexpr uint32_t kRoomLookMs = 80;
constexpr uint32_t kMostQueued = 2;

// One-shot requests wait while the queue is full rather than be refused.
void askWhenThereIsRoom(uint8_t code) {
    while (commandQueueCount() > kMostQueued) SleepMs(kRoomLookMs);
    LastCommandCode = code;
    // Without an answer nothing is shown; the queue says why a request was refused.
    (void)QueueCommand(LastCommandCode, kCommonRepeats, kReplyTimeoutMs);
}

}  // namespace

int wyswietl_radio_KELM(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    askWhenThereIsRoom(kCmdLinkStatistics);
    return 0;
}

int napiecia_zas(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    askWhenThereIsRoom(kCmdSupplyVoltages);
    return 0;
}

// The counters are shown in an order of their own, not the wire order.
std::string linkStatisticsText(const LinkStatistics& s) {
    return formatText(
        tr("Wystąpiło:\n%d błędów CRC\n%d błędow przekroczenia czasu przełączenia\n"
           "%d błędów niedotrzymania ciszy\n%d przerw w transmitowanych ramkach\n"
           "\nPrzesłano prawidłowo %d ramek"),
        {s.CrcErrors, s.SwitchTimeErrors, s.SilenceErrors, s.FrameGaps, s.FramesSent});
}

std::string supplyVoltagesText(const SupplyVoltages& v) {
    return formatText(tr("Napięcie zasilania części cyfrowej wynosi: %f[p3] V\n"
                         "Napięcie odniesienia dla przetwornika A/C wynosi: %f[p3] V"),
                      {v.DigitalSupply, v.AdcReference});
}

void handleLinkStatistics() {
    LinkStatistics s;
    for (uint16_t* field :
         {&s.SilenceErrors, &s.CrcErrors, &s.FrameGaps, &s.SwitchTimeErrors, &s.FramesSent})
        TakeFromResponse(field, sizeof *field);
    ShowMessage(N_("Statystyka błędów"), linkStatisticsText(s));
}

void handleSupplyVoltages() {
    int16_t counts[2] = {};
    for (int16_t& c : counts) TakeFromResponse(&c, sizeof c);
    const SupplyVoltages v{static_cast<float>(counts[0]) * kSupplyCountVolts,
                           static_cast<float>(counts[1]) * kSupplyCountVolts};
    ShowMessage(N_("Stan napięć"), supplyVoltagesText(v));
}

}  // namespace wirak
