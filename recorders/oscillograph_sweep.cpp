#include "recorders/oscillograph_sweep.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "contract/feature.h"
#include "contract/unit_identity.h"
#include "engine/codes.h"
#include "engine/flags.h"
#include "engine/halfduplex.h"
#include "link/INIT.h"
#include "link/READER.h"
#include "link/RS_Radio.h"
#include "runtime/runtime.h"
#include "ui/oscillograph_panel.h"

namespace wirak {

std::atomic<uint32_t> OscillographStopped{1};
std::atomic<uint32_t> OscResponseDone{0};
std::atomic<uint8_t> OscSampleIndex{0};
std::atomic<uint8_t> OscBlockStart{0};
SharedPanelHandle<OscillographPanelControl> oscillographPanel{-1};

namespace {

constexpr uint32_t kReplyTimeoutMs = 300;
// Starting and stopping asks with more repeats than the common setting.
constexpr uint32_t kStartRepeats = 20;
constexpr int kBlockSamples = 16;
constexpr uint8_t kSweepEnd = 160;

// Per channel: element 0 holds the last sample of the previous block, so that
// the next block's drawing joins it (variant 3 and above). Response thread only.
std::array<std::array<int16_t, kBlockSamples + 1>, 4> channelBuffers{};
// Per channel the trace of this sweep, 0 before its first block. Response thread
// only, and the poll step when it clears the graph at a sweep's end (the
// OscResponseDone hand-over keeps the two apart).
std::array<int, 4> channelTraces{};
// Per channel the current and the previous sample (older units). Response thread only.
std::array<int16_t, 4> lastSample{};
std::array<int16_t, 4> sampleBefore{};

// Units of variant 3 and above send blocks, older ones single samples.
bool sendsBlocks() {
    return unitIdentity().variant >= 3;
}

void queueSampleRequest(uint8_t index, uint32_t repeats, QueueResult* result) {
    appendValue(index);
    LastCommandCode = kCmdReadOscillograph;
    *result = QueueCommand(LastCommandCode, repeats, kReplyTimeoutMs);
}

// One channel's block: a trace of its own at the sweep's start, else the samples
// after the joining one added to the channel's trace. A trace that is gone (the
// graph was cleared under it) is started anew where the block stands.
void drawBlock(int panel, size_t ch, bool first, std::span<const int16_t> block) {
    int& trace = channelTraces[ch];
    if (!first && trace > 0 &&
        runtime().extendWaveform(panel, kOscGraph, trace, block.subspan(1), 1, 0, 1) == kUiOk)
        return;
    trace = runtime().plotWaveform(panel, kOscGraph, block, 1, 0, OscBlockStart, 1,
                                   kOscChannelColours[ch]);
}

// One sample per channel: a point, joined to the previous one except at x = 0.
void drawPoints(int panel) {
    const uint8_t x = OscSampleIndex;
    for (size_t ch = 0; ch < 4; ++ch) {
        int16_t value = 0;
        TakeFromResponse(&value, sizeof value);
        sampleBefore[ch] = lastSample[ch];
        lastSample[ch] = value;
    }
    if (panel > 0) {
        for (size_t ch = 0; ch < 4; ++ch) {
            runtime().plotPoint(panel, kOscGraph, x, lastSample[ch], kOscChannelColours[ch],
                                PointStyle::Dot);
            if (x != 0)
                runtime().plotLine(panel, kOscGraph, x - 1, sampleBefore[ch], x, lastSample[ch],
                                   kOscChannelColours[ch]);
        }
    }
    OscSampleIndex = static_cast<uint8_t>(x + 1);
    OscResponseDone = 1;
}

// Sixteen samples per channel, drawn from OscBlockStart. The first block of a
// sweep starts one trace per channel; every later one goes on at the end of its
// channel's trace, which ends at the previous block's last sample, so the graph
// holds the four traces the operator sees however many blocks came.
void drawBlocks(int panel) {
    const uint8_t index = OscSampleIndex;
    const bool first = index == 0;
    const size_t from = first ? 0 : 1;
    const size_t points = first ? kBlockSamples : kBlockSamples + 1;
    for (auto& buffer : channelBuffers)
        TakeFromResponse(&buffer[from], kBlockSamples * sizeof(int16_t));
    for (size_t ch = 0; ch < 4; ++ch) {
        auto& buffer = channelBuffers[ch];
        if (panel > 0) drawBlock(panel, ch, first, std::span<const int16_t>(buffer.data(), points));
        buffer[0] = buffer[points - 1];
    }
    OscBlockStart = static_cast<uint8_t>(index + kBlockSamples - 1);
    OscSampleIndex = static_cast<uint8_t>(index + kBlockSamples);
    // Last: the poll tick that sees it reads the index set above.
    OscResponseDone = 1;
}

void setZoom(int panel, double zoom) {
    if (zoom <= 0) return;
    runtime().setAxisRange(panel, kOscGraph, Axis::Left, true, -kOscFullScale / zoom,
                           kOscFullScale / zoom);
}

// The time axis in seconds at the pace the sweep advances: a block of 16 samples
// each 0.1 s from variant 3 on, one sample each 0.16 s before. The x values stay
// the sample positions; only the ticks read as times.
void labelTimeAxis(int panel) {
    const bool blocks = sendsBlocks();
    const double secondsPerSample = blocks ? 0.1 / kBlockSamples : 0.16;
    const int step = blocks ? kBlockSamples : 20;
    std::vector<AxisLabel> ticks;
    for (int x = 0; x <= kSweepEnd; x += step) {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", x * secondsPerSample);
        std::string shown = text;
        std::replace(shown.begin(), shown.end(), '.', ',');
        ticks.push_back({double(x), shown});
    }
    runtime().setAxisLabels(panel, kOscGraph, Axis::X, std::move(ticks));
}

// The four signals named in their colours; what they measure is the unit's,
// and the program shows the values as they come.
void showLegend(int panel) {
    std::vector<LegendEntry> legend;
    for (int ch = 0; ch < 4; ++ch) legend.push_back({kOscChannelColours[ch], kOscChannelNames[ch]});
    runtime().setGraphLegend(panel, kOscGraph, std::move(legend));
}

}  // namespace

void StartOscillograph(int on) {
    OscillographStopped = 0;
    LinkSuspended = 0;
    QueueResult queued = QueueResult::Queued;
    queueSampleRequest(OscSampleIndex, kStartRepeats, &queued);
    const bool older = !sendsBlocks();
    if (on == 0) {
        shell().setPollInterval(older ? 0.333 : 0.1);
        OscillographStopped = 1;
        OscResponseDone = 0;
        return;
    }
    // A request that never went out has no answer to wait for: the poll asks
    // again once the port and the link are there.
    if (queued != QueueResult::Queued) OscResponseDone = 1;
    if (PortOpen) shell().setPollInterval(older ? 0.16 : 0.1);
}

void pollOscillograph() {
    if (OscillographStopped != 0 || OscResponseDone != 1) return;
    OscResponseDone = 0;
    const uint8_t index = OscSampleIndex;
    if (index >= kSweepEnd) {
        // The sweep is full: its answer starts the next one at 0, and the tick
        // after it may ask again without waiting. Reset before the request goes
        // out, so that its answer finds the sweep at 0.
        OscSampleIndex = 0;
        OscBlockStart = 0;
        OscResponseDone = 1;
        const auto panel = oscillographPanel.load();
        if (panel > 0) runtime().deletePlot(panel, kOscGraph, kAllPlots);
        channelTraces = {};
    }
    QueueResult queued = QueueResult::Queued;
    queueSampleRequest(index, kCommonRepeats, &queued);
    if (queued != QueueResult::Queued) OscResponseDone = 1;  // nothing will answer it
}

void handleOscillographAnswer() {
    if (OscillographStopped != 0) return;
    uint8_t status = 0;
    TakeFromResponse(&status, 1);
    if (status != 0) {
        // No samples: the sweep starts again at 0 over the traces already drawn.
        OscSampleIndex = 0;
        channelTraces = {};
        OscBlockStart = 0;
        OscResponseDone = 1;
        return;
    }
    const auto panel = oscillographPanel.load();
    if (sendsBlocks())
        drawBlocks(panel);
    else
        drawPoints(panel);
}

size_t oscillographAnswerLength() {
    if (responsePayloadByte(0) > 0) return 1;  // no samples behind the status
    const size_t samples = sendsBlocks() ? 4 * kBlockSamples : 4;
    return 1 + samples * sizeof(int16_t);
}

void oscillographAnswerShort() {
    if (OscillographStopped == 0) OscResponseDone = 1;
}

int osc_okno(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    if (oscillographPanel > 0) {
        runtime().showPanel(oscillographPanel);
        return 0;
    }
    const PanelHandle<OscillographPanelControl> panel{runtime().loadPanel(kOscillographPanelName)};
    if (panel < 0) return -1;
    oscillographPanel = panel;
    runtime().setAxisRange(panel, kOscGraph, Axis::X, true, 0, kOscSweepWidth);
    labelTimeAxis(panel);
    showLegend(panel);
    setZoom(panel, runtime().getValue(panel, kOscZoom));
    runtime().setValue(panel, kOscRun, 1);
    runtime().showPanel(panel);
    // The first answer lands past the sweep, so the tick after it clears the
    // graph and starts at 0.
    OscSampleIndex = kSweepEnd;
    channelTraces = {};  // nothing answers while the panel is closed
    StartOscillograph(1);
    return 0;
}

int stop_osc(int panel, int control, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    StartOscillograph(runtime().getInt(panel, control));
    return 0;
}

int skala_osc(int panel, int control, UiEvent event, int, int) {
    if (event != UiEvent::ValueChanged) return 0;
    setZoom(panel, static_cast<float>(runtime().getValue(panel, control)));
    return 0;
}

int Zamknij_osc(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    shell().setPollInterval(sendsBlocks() ? 0.01 : 0.333);
    OscillographStopped = 1;
    OscResponseDone = 0;
    const auto panel = oscillographPanel.exchange(-1);
    if (panel > 0) runtime().discardPanel(panel);
    return 0;
}

void stopOscillographOnLinkLoss() {
    OscillographStopped = 1;
    const auto panel = oscillographPanel.load();
    if (panel > 0) runtime().setValue(panel, kOscRun, 0);
}

void resetOscillographToStartup() {
    OscillographStopped = 1;
    OscResponseDone = 0;
    OscSampleIndex = 0;
    OscBlockStart = 0;
    channelBuffers = {};
    channelTraces = {};
    lastSample = {};
    sampleBefore = {};
}

}  // namespace wirak
