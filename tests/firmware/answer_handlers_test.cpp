// The firmware update's answer handlers on answers put into the receive buffer
// as the receiver leaves them.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "firmware/FlashReProg.h"
#include "link/READER.h"

using namespace wirak;

namespace {

// An accepted answer: [0] length (code and payload), [1] code, then the payload.
void answer(uint8_t code, const std::vector<uint8_t>& payload) {
    ASC1_receive_bufor[0] = static_cast<uint8_t>(payload.size() + 1);
    ASC1_receive_bufor[1] = code;
    if (!payload.empty()) std::memcpy(ASC1_receive_bufor + 2, payload.data(), payload.size());
    setResponseCursor(2);
}

std::vector<uint8_t> echo() {
    std::vector<uint8_t> b;
    for (int i = 0; i < 48; ++i)
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(kEnterBootWord >> (8 * k)));
    return b;
}

}  // namespace

TEST(FlashAnswers, TheEnterBootEchoPassesOnlyWhenAllFortyEightWordsCameBack) {
    answer(100, echo());
    handleEnterBootAnswer();
    EXPECT_EQ(FlashStatus.load(), 1);

    std::vector<uint8_t> spoilt = echo();
    spoilt[191] ^= 0x80;  // the last word
    answer(100, spoilt);
    handleEnterBootAnswer();
    EXPECT_EQ(FlashStatus.load(), 0);

    // A short echo leaves an earlier answer's words in the buffer: they are not
    // taken for this one's.
    const std::vector<uint8_t> full = echo();
    answer(100, full);
    answer(100, std::vector<uint8_t>(full.begin(), full.begin() + 100));
    handleEnterBootAnswer();
    EXPECT_EQ(FlashStatus.load(), 0);
    answer(100, {});
    handleEnterBootAnswer();
    EXPECT_EQ(FlashStatus.load(), 0);
}

TEST(FlashAnswers, APageAnswerGivesItsStatusAndItsLittleEndianAddress) {
    answer(0x67, {1, 0x80, 0x03, 0xC1, 0x00});
    handlePageAnswer();
    EXPECT_EQ(FlashStatus.load(), 1);
    EXPECT_EQ(FlashReturnedAddress.load(), 0xC10380u);
    answer(0x67, {0, 0x05, 0x02, 0xC0, 0x00});
    handlePageAnswer();
    EXPECT_EQ(FlashStatus.load(), 0);
    EXPECT_EQ(FlashReturnedAddress.load(), 0xC00205u);
}
