// Builds answers with a valid CRC from the input and passes each through the
// receive synchroniser and DispatchResponse into the handler of its code, with
// every panel of the program loaded, so that the handlers' reading of a short,
// long or odd payload is fuzzed rather than stopped at the CRC.
//
// Input: one byte of program state (reply-wait mode, which readers run), then
// answers, each as [code selector][payload length][payload...] (the selector is
// the code's place in fuzz/dispatch_codes.h); a payload is cut
// short where the input ends. The answers of one input go in one after another,
// as a unit's answers do, so multi-answer transfers are reached too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/codes.h"
#include "engine/flags.h"
#include "fuzz/dispatch_codes.h"
#include "link/INIT.h"
#include "link/READER.h"
#include "protocol/dispatch.h"
#include "runtime/runtime.h"
#include "shell/Wrakl_v01.h"
#include "shell/features.h"
#include "ui/main_panel.h"

using namespace wirak;

namespace {

constexpr uint8_t kUnit = 5;

// An answer as the unit puts it on the line: sync, type 3, length, address, code
// and payload, CRC-32 over length, address and data, most significant byte first.
std::vector<uint8_t> answerFrame(uint8_t code, const uint8_t* payload, size_t size) {
    std::vector<uint8_t> f = {0xAA, 0x55, 0x03, static_cast<uint8_t>(size + 1), kUnit, code};
    f.insert(f.end(), payload, payload + size);
    const uint32_t crc = crc32Of(f.data() + 3, f.size() - 3);
    for (int shift = 24; shift >= 0; shift -= 8) f.push_back(static_cast<uint8_t>(crc >> shift));
    return f;
}

void loadEveryPanel() {
    installShellInterfaces();
    registerProgramPanels({});
    panelHandle = runtime().loadPanel(kMainPanelName);
    for (const FeatureModule* f : programFeatures())
        for (const FeaturePanel& p : f->panels)
            if (p.handle) *p.handle = runtime().loadPanel(p.definition().name);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    loadEveryPanel();
    adres_urzadzenia = kUnit;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t state = data[0];
    ReplyWaitMode = state & 1;
    int bit = 1;
    for (const FeatureModule* f : programFeatures())
        if (f->pollingStopped) *f->pollingStopped = (state >> (bit++ % 8)) & 1;
    size_t at = 1;
    while (at + 2 <= size) {
        const uint8_t code = fuzz::kDispatchCodes[data[at] % fuzz::kDispatchCodeCount];
        size_t length = data[at + 1] % 255;
        at += 2;
        if (length > size - at) length = size - at;
        const std::vector<uint8_t> frame = answerFrame(code, data + at, length);
        at += length;

        resetReceiver();  // the synchroniser starts in state 0
        ASC1_odebrano_ramke = 0;
        for (size_t i = 0; i < frame.size(); i += 16)
            OutputABuffer(frame.data() + i, frame.size() - i < 16 ? frame.size() - i : 16);
        // A frame with a good CRC for the selected unit is always accepted.
        if (ASC1_odebrano_ramke != 1) std::abort();
        setResponseCursor(2);
        DispatchResponse(responseCode());
        ASC1_odebrano_ramke = 0;
    }
    GoodFrameEvent.reset();
    BadFrameEvent.reset();
    return 0;
}
