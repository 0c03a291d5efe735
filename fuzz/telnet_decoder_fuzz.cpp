// Feeds arbitrary bytes, as a device server (or anything answering on its port)
// might send them, to the Telnet decoder of the network port in chunks of up to
// 64 bytes, as the reader and the purge do. The line's bytes never outnumber the
// bytes fed, and the answers stay within three bytes per byte fed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "link/rfc2217.h"

using namespace wirak;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t chunk = 1 + data[0] % 64;
    ++data;
    --size;
    telnet::Decoder decoder;
    std::string reply;
    uint8_t out[64];
    for (size_t at = 0; at < size; at += chunk) {
        const size_t n = size - at < chunk ? size - at : chunk;
        const size_t got = decoder.feed(data + at, n, out, &reply);
        if (got > n) std::abort();
    }
    if (reply.size() > 3 * size) std::abort();
    for (uint8_t c = 0; c < 16; ++c) (void)decoder.lastValue(c);
    return 0;
}
