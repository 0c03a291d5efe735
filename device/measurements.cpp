#include "device/measurements.h"

#include "contract/unit_identity.h"
#include "engine/codes.h"
#include "engine/flags.h"
#include "engine/halfduplex.h"
#include "link/INIT.h"
#include "link/READER.h"
#include "link/RS_Radio.h"
#include "runtime/runtime.h"
#include "ui/measurement_panel.h"

namespace wirak {

std::atomic<uint32_t> MeasurementPollingStopped{1};
SharedPanelHandle<MeasurementPanelControl> measurementPanel{-1};
MeasurementRecord measurementRecord;

namespace {

constexpr uint32_t kRequestTimeoutMs = 300;
constexpr uint32_t kPollTimeoutMs = 3000;

// The option control's low byte is the whole payload.
void appendOption() {
    const uint8_t option =
        static_cast<uint8_t>(runtime().getInt(measurementPanel, kPomOption) & 0xFF);
    appendValue(option);
}

template <class T>
void take(T& field) {
    TakeFromResponse(&field, sizeof field);
}

// In wire order; a variant-1 unit has no V5 (it keeps its value), only
// variant 4 sends X1 to X3.
void takeRecord(MeasurementRecord& m, int variant) {
    take(m.V1);
    take(m.V2);
    take(m.V3);
    take(m.V4);
    if (variant >= 2) take(m.V5);
    take(m.V6);
    take(m.V7);
    take(m.V8);
    take(m.UnitStatusWord);
    for (uint16_t* c : {&m.C1, &m.C2, &m.C3, &m.C4, &m.C5, &m.C6}) take(*c);
    if (variant == 4) {
        take(m.X1);
        take(m.X2);
        take(m.X3);
    } else {
        m.X1 = m.X2 = 0;
        m.X3 = 0;
    }
}

// Variant 3 hides V7, V8 and X1-X3, variant 4 only V7 and V8, the others X1-X3.
void showByVariant(int panel, int variant) {
    const bool v7v8 = variant != 3 && variant != 4;
    const bool x = variant == 4;
    runtime().setVisible(panel, kPomV7, v7v8);
    runtime().setVisible(panel, kPomV8, v7v8);
    for (int control : {kPomX1, kPomX2, kPomX3}) runtime().setVisible(panel, control, x);
}

// A lamp changes only while its group-enable bit is set; a lamp without a group always.
void showStatusLamps(int panel, uint32_t word) {
    auto bit = [word](int n) { return ((word >> n) & 1u) != 0; };
    for (int i = 0; i < kStatusLampCount; ++i) {
        const StatusLamp& lamp = kStatusLamps[i];
        if (lamp.groupBit >= 0 && !bit(lamp.groupBit)) continue;
        runtime().setValue(panel, kPomFirstLamp + i, bit(lamp.bit) == lamp.litWhenSet ? 1 : 0);
    }
}

void showRecord(int panel, const MeasurementRecord& m, int variant) {
    showByVariant(panel, variant);
    const float v[8] = {m.V1, m.V2, m.V3, m.V4, m.V5, m.V6, m.V7, m.V8};
    for (int i = 0; i < 8; ++i) runtime().setValue(panel, kPomV[i], static_cast<double>(v[i]));
    runtime().setValue(panel, kPomX3, static_cast<double>(m.X3) * kX3Scale);
    runtime().setValue(panel, kPomX1, m.X1 * kXScale);
    runtime().setValue(panel, kPomX2, m.X2 * kXScale);
    const uint16_t c[6] = {m.C1, m.C2, m.C3, m.C4, m.C5, m.C6};
    for (int i = 0; i < 6; ++i) runtime().setValue(panel, kPomC[i], c[i]);
    showStatusLamps(panel, m.UnitStatusWord);
}

}  // namespace

void sendMeasurementRequest(bool continuous) {
    appendOption();
    LinkSuspended = 0;  // a suspended link resumes with this request
    MeasurementPollingStopped = 0;
    LastCommandCode = kCmdReadMeasurements;
    // A refused request leaves the panel as it is; the queue has said why, and
    // the poll asks again while continuous reading is on.
    (void)QueueCommand(LastCommandCode, kCommonRepeats, kRequestTimeoutMs);
    // The last request of a stopped reader: its answer is not shown.
    if (!continuous) MeasurementPollingStopped = 1;
}

void pollMeasurements() {
    if (MeasurementPollingStopped != 0) return;
    appendOption();
    LastCommandCode = kCmdReadMeasurements;
    // A refused request is simply asked again on a later tick.
    (void)QueueCommand(LastCommandCode, kCommonRepeats, kPollTimeoutMs);
}

size_t measurementAnswerLength() {
    const int variant = unitIdentity().variant;
    const size_t values = (variant >= 2 ? 8 : 7) * sizeof(float);
    const size_t counters = 6 * sizeof(uint16_t);
    const size_t plane = variant == 4 ? 3 * sizeof(int32_t) : 0;
    return values + sizeof(uint32_t) + counters + plane;
}

void handleMeasurementAnswer() {
    if (MeasurementPollingStopped != 0) return;
    const int variant = unitIdentity().variant;
    takeRecord(measurementRecord, variant);
    // The panel may have been closed while the answer was on its way.
    const auto panel = measurementPanel.load();
    if (panel > 0) showRecord(panel, measurementRecord, variant);
}

int pom_okno(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    if (measurementPanel > 0) {
        runtime().showPanel(measurementPanel);  // to the front, nothing more
        return 0;
    }
    const PanelHandle<MeasurementPanelControl> panel{runtime().loadPanel(kMeasurementPanelName)};
    if (panel < 0) return -1;
    measurementPanel = panel;
    runtime().setValue(panel, kPomContinuous, 1);
    runtime().showPanel(panel);
    sendMeasurementRequest(true);
    return 0;
}

int odczyt_pom(int panel, int control, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    sendMeasurementRequest(runtime().getInt(panel, control) != 0);
    return 0;
}

int exit_pomiar(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    MeasurementPollingStopped = 1;
    const auto panel = measurementPanel.exchange(-1);
    if (panel > 0) runtime().discardPanel(panel);
    return 0;
}

void stopMeasurementsOnLinkLoss() {
    MeasurementPollingStopped = 1;
    const auto panel = measurementPanel.load();
    if (panel > 0) runtime().setValue(panel, kPomContinuous, 0);
}

void resetMeasurementsToStartup() {
    MeasurementPollingStopped = 1;
    measurementRecord = MeasurementRecord{};
}

}  // namespace wirak
