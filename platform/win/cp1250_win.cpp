#include "platform/cp1250.h"

#include <windows.h>

#include "platform/win/win_text.h"

namespace wirak {

namespace {
constexpr UINT kCodePage = 1250;

// The byte values that the code page leaves undefined (the system maps them to
// control characters of their own value, the program to '?').
bool undefinedByte(unsigned char b) {
    return b == 0x81 || b == 0x83 || b == 0x88 || b == 0x90 || b == 0x98;
}
}  // namespace

std::string cp1250ToUtf8(std::string_view bytes) {
    std::string in(bytes);
    for (char& c : in)
        if (undefinedByte(static_cast<unsigned char>(c))) c = '?';
    if (in.empty()) return {};
    const int n =
        MultiByteToWideChar(kCodePage, 0, in.data(), static_cast<int>(in.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(kCodePage, 0, in.data(), static_cast<int>(in.size()), wide.data(), n);
    return win::narrow(wide);
}

std::string utf8ToCp1250(std::string_view text) {
    // A malformed sequence becomes U+FFFD here, which the code page has not: '?'.
    const std::wstring wide = win::widen(text);
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide.data(),
                                      static_cast<int>(wide.size()), nullptr, 0, "?", nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                        out.data(), n, "?", nullptr);
    return out;
}

}  // namespace wirak
