#include "platform/cp1250.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace wirak {

// Converts with iconv, replacing each byte it cannot take by '?' and going on.
// An iconv descriptor is not shared between threads, so each call opens its own.
static std::string convert(const char* to, const char* from, std::string_view in,
                           bool skipUtf8Sequence) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
    std::string out;
    out.reserve(in.size() * 2);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    // iconv pays for every call: a long text (an event file of a whole reading)
    // goes through in large pieces.
    std::vector<char> buf(std::min<size_t>(in.size() * 2 + 16, 1 << 16));
    while (srcLeft > 0) {
        char* dst = buf.data();
        size_t dstLeft = buf.size();
        size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf.data(), dst - buf.data());
        if (rc != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: one character that cannot be converted.
        out += '?';
        size_t skip = 1;
        if (skipUtf8Sequence) {
            // Skip the whole UTF-8 character, not just its first byte.
            while (skip < srcLeft && (static_cast<unsigned char>(src[skip]) & 0xC0) == 0x80) ++skip;
        }
        src += skip;
        srcLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

std::string cp1250ToUtf8(std::string_view bytes) {
    return convert("UTF-8", "WINDOWS-1250", bytes, false);
}

std::string utf8ToCp1250(std::string_view text) {
    return convert("WINDOWS-1250", "UTF-8", text, true);
}

}  // namespace wirak
