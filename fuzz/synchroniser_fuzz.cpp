// Feeds arbitrary bytes to the receive synchroniser in chunks of up to 16 bytes,
// as the reader thread does, unfreezing the receiver after each accepted frame
// and reading the answer through TakeFromResponse as a handler would.
#include <cstddef>
#include <cstdint>

#include "link/READER.h"

using namespace wirak;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    adres_urzadzenia = data[0];
    const size_t chunk = 1 + data[1] % 16;
    data += 2;
    size -= 2;
    resetReceiver();  // the synchroniser starts in state 0
    ASC1_odebrano_ramke = 0;
    for (size_t at = 0; at < size; at += chunk) {
        const size_t n = size - at < chunk ? size - at : chunk;
        OutputABuffer(data + at, n);
        if (ASC1_odebrano_ramke == 1) {
            uint8_t field[64];
            setResponseCursor(2);
            for (int i = 0; i < 5; ++i) TakeFromResponse(field, sizeof field);
            ASC1_odebrano_ramke = 0;
        }
    }
    GoodFrameEvent.reset();
    BadFrameEvent.reset();
    return 0;
}
