#include <gtest/gtest.h>

#include <thread>

#include "link/READER.h"
#include "link/RS_Radio.h"
#include "support/hex.h"

using namespace wirak;
using namespace wirak::test;

namespace {

// Feeds bytes to the synchroniser in chunks of the given sizes (the rest in one).
void feed(const Bytes& bytes, std::initializer_list<size_t> chunks = {}) {
    size_t at = 0;
    for (size_t n : chunks) {
        n = std::min(n, bytes.size() - at);
        OutputABuffer(bytes.data() + at, n);
        at += n;
    }
    if (at < bytes.size()) OutputABuffer(bytes.data() + at, bytes.size() - at);
}

class Synchroniser : public ::testing::Test {
  protected:
    void SetUp() override {
        adres_urzadzenia = 7;
        resetReceiver();  // the synchroniser starts in state 0
        ASC1_odebrano_ramke = 0;
        ASC1_blad_crc32 = 0;
        read_something = 0;
        GoodFrameEvent.reset();
        BadFrameEvent.reset();
    }
    bool accepted() { return ASC1_odebrano_ramke == 1 && GoodFrameEvent.wait(0); }
    Bytes received() {
        return Bytes(ASC1_receive_bufor + 1, ASC1_receive_bufor + 1 + ASC1_receive_bufor[0]);
    }
};

}  // namespace

TEST(Crc32, TheFrameCrcIsTheStandardOne) {
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc32Of(check, sizeof check), 0xCBF43926u);
}

TEST_F(Synchroniser, AcceptsTheSyncFormsAUnitMaySend) {
    const Bytes payload = hex("01 02 03");
    const Bytes syncs[] = {hex("AA 55"),       hex("AA 55 AA 55"), hex("AA AA 55"),
                           hex("AA AA AA 55"), hex("00 13 AA 55"), hex("AA F0 0F AA 55")};
    for (const Bytes& sync : syncs) {
        SetUp();
        feed(unitFrame(7, 0x0E, payload, sync));
        EXPECT_TRUE(accepted()) << ::testing::PrintToString(sync);
        EXPECT_EQ(received(), hex("0E 01 02 03"));
    }
}

TEST_F(Synchroniser, RefusesATripleSyncAndTheProgramsOwnEcho) {
    feed(unitFrame(7, 0x0E, {}, hex("AA 55 AA 55 AA 55")));
    EXPECT_FALSE(accepted());

    // The program's own request, type 0x02, heard back on the line.
    Bytes echo = unitFrame(7, 0x0E);
    echo[2] = 0x02;
    feed(hex("AA F0 0F F0 0F CC 00 AA 55") + echo);
    EXPECT_FALSE(accepted());
    EXPECT_EQ(ASC1_blad_crc32, 0u);
}

TEST_F(Synchroniser, AFrameSplitAtEveryPointIsAcceptedOnce) {
    const Bytes frame = hex("55 00 AA") + unitFrame(7, 0x01, hex("10 20 30 40 50"));
    for (size_t cut = 0; cut <= frame.size(); ++cut) {
        SetUp();
        feed(frame, {cut});
        ASSERT_TRUE(accepted()) << "cut at " << cut;
        EXPECT_FALSE(GoodFrameEvent.wait(0));
        EXPECT_EQ(received(), hex("01 10 20 30 40 50"));
    }
    // And a frame trickling in one byte at a time.
    SetUp();
    for (uint8_t b : frame) OutputABuffer(&b, 1);
    EXPECT_TRUE(accepted());
}

TEST_F(Synchroniser, TrailingBytesAreDroppedAndAFrozenReceiverIgnoresChunks) {
    feed(unitFrame(7, 0x02, hex("AA")) + hex("01 02 03"));
    ASSERT_TRUE(accepted());
    const uint32_t heard = read_something;
    EXPECT_EQ(heard, unitFrame(7, 0x02, hex("AA")).size() + 3);

    // Unconsumed: a second frame is counted as heard and otherwise ignored.
    const Bytes second = unitFrame(7, 0x03, hex("BB BB"));
    feed(second);
    EXPECT_EQ(received(), hex("02 AA"));
    EXPECT_FALSE(GoodFrameEvent.wait(0));
    EXPECT_EQ(read_something, heard + second.size());
}

TEST_F(Synchroniser, LengthOneCarriesOnlyTheCodeAndLengthZeroIsDroppedSilently) {
    const Bytes one = unitFrame(7, 0x03);
    EXPECT_EQ(one.size(), 2u + 1 + 1 + 1 + 1 + 4);
    feed(one);
    EXPECT_TRUE(accepted());
    EXPECT_EQ(received(), hex("03"));

    SetUp();
    feed(hex("AA 55 03 00 07 03 00 00 00 00"));
    EXPECT_FALSE(accepted());
    EXPECT_EQ(ASC1_blad_crc32, 0u);
    EXPECT_FALSE(BadFrameEvent.wait(0));
}

TEST_F(Synchroniser, ACrcSentLeastSignificantFirstIsRefusedAndCounted) {
    feed(unitFrame(7, 0x0E, hex("00 00 28"), hex("AA 55"), /*crcLsbFirst=*/true));
    EXPECT_FALSE(accepted());
    EXPECT_EQ(ASC1_blad_crc32, 1u);
    EXPECT_TRUE(BadFrameEvent.wait(0));

    // Scanning goes on in the same chunk: a good frame right after is taken.
    Bytes bad = unitFrame(7, 0x0E, hex("01"));
    bad.back() ^= 0xFF;
    feed(bad + unitFrame(7, 0x0E, hex("02")));
    EXPECT_EQ(ASC1_blad_crc32, 2u);
    EXPECT_TRUE(accepted());
    EXPECT_EQ(received(), hex("0E 02"));
}

TEST_F(Synchroniser, AnotherUnitsAnswerCountsNeitherGoodNorBad) {
    feed(unitFrame(8, 0x0E, hex("00 00 00")));
    EXPECT_FALSE(accepted());
    EXPECT_EQ(ASC1_blad_crc32, 0u);
    EXPECT_FALSE(BadFrameEvent.wait(0));
}

TEST_F(Synchroniser, ResetReceiverUnfreezesAndTakeFollowsTheCursor) {
    feed(unitFrame(7, 0x14, hex("02 11 22 33 44")));
    ASSERT_TRUE(accepted());
    setResponseCursor(2);
    uint8_t bank = 0;
    uint32_t word = 0;
    TakeFromResponse(&bank, 1);
    TakeFromResponse(&word, 4);
    EXPECT_EQ(bank, 2);
    EXPECT_EQ(word, 0x44332211u);  // little-endian payload fields

    // A take that would run off the 256-byte buffer stops at its end.
    setResponseCursor(254);
    uint8_t tail[6] = {1, 1, 1, 1, 1, 1};
    TakeFromResponse(tail, sizeof tail);
    EXPECT_EQ(tail[2], 0);
    EXPECT_EQ(tail[5], 0);
    EXPECT_LE(responseCursor(), 256u);

    resetReceiver();
    feed(unitFrame(7, 0x14, hex("01")));
    EXPECT_TRUE(accepted());
}

TEST_F(Synchroniser, AShortAnswerIsReadOnlyAsFarAsItGoesNotIntoTheLongerOneBeforeIt) {
    feed(unitFrame(7, 0x09, hex("11 22 33 44 55 66 77 88")));
    ASSERT_TRUE(accepted());
    resetReceiver();
    feed(unitFrame(7, 0x09, hex("aa bb")));
    ASSERT_TRUE(accepted());
    EXPECT_EQ(responsePayloadLength(), 2u);
    EXPECT_EQ(responsePayloadByte(1), 0xbb);
    EXPECT_EQ(responsePayloadByte(2), -1) << "the earlier answer's 0x33 is not this one's";

    setResponseCursor(2);
    uint8_t taken[6] = {1, 1, 1, 1, 1, 1};
    TakeFromResponse(taken, sizeof taken);
    EXPECT_EQ(Bytes(taken, taken + 6), hex("aa bb 00 00 00 00"));
    EXPECT_EQ(responseCursor(), 4u);
}

TEST(RequestFrame, GoldenBytesOfAnEmptyAndAFilledRequest) {
    adres_urzadzenia = 0x24;
    uint8_t image[kFrameImageSize];
    const Bytes preamble = hex("AA F0 0F F0 0F CC 00 AA 55 AA 55 02");

    ASSERT_EQ(assembleRequestFrame(0x0E, image), 19u);
    Bytes body = hex("01 24 0E");
    uint32_t crc = zlibCrc(body.data(), body.size());
    Bytes expected = preamble + body +
                     Bytes{uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    EXPECT_EQ(Bytes(image, image + 19), expected);

    const uint8_t bank = 2;
    const float level = 1.5f;  // 0x3FC00000, sent least significant byte first
    ASSERT_TRUE(AppendToRequest(&bank, 1));
    appendValue(level);
    ASSERT_EQ(assembleRequestFrame(0x01, image), 24u);
    body = hex("06 24 01 02 00 00 C0 3F");
    crc = zlibCrc(body.data(), body.size());
    expected = preamble + body +
               Bytes{uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    EXPECT_EQ(Bytes(image, image + 24), expected);
    EXPECT_EQ(requestPayloadSize(), 0u);
}

TEST(RequestFrame, ARequestAddressedToAnotherUnitGoesThereAndTheNextToTheSelectedOne) {
    adres_urzadzenia = 7;  // the program already listens for the unit's new number
    uint8_t image[kFrameImageSize];
    addressRequestTo(3);
    appendValue(uint8_t{0x55});
    ASSERT_EQ(assembleRequestFrame(0x0A, image), 20u);
    EXPECT_EQ(image[13], 3);
    Bytes body(image + 12, image + 16);
    const uint32_t crc = zlibCrc(body.data(), body.size());
    EXPECT_EQ(Bytes(image + 16, image + 20),
              (Bytes{uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)}));

    ASSERT_EQ(assembleRequestFrame(0x0E, image), 19u);
    EXPECT_EQ(image[13], 7);
    addressRequestTo(3);
    discardRequest();  // a refused command forgets its address too
    ASSERT_EQ(assembleRequestFrame(0x0E, image), 19u);
    EXPECT_EQ(image[13], 7);
}

TEST(RequestFrame, AnOversizedPayloadIsRefusedWholeAndTheNextRequestStartsEmpty) {
    uint8_t image[kFrameImageSize];
    Bytes big(kMaxRequestPayload, 0x5A);
    EXPECT_TRUE(AppendToRequest(big.data(), big.size()));
    ASSERT_EQ(assembleRequestFrame(0x02, image), kRequestOverhead + kMaxRequestPayload);
    EXPECT_EQ(image[12], 238);

    EXPECT_TRUE(AppendToRequest(big.data(), 200));
    EXPECT_FALSE(AppendToRequest(big.data(), 38));
    EXPECT_EQ(assembleRequestFrame(0x02, image), 0u);
    EXPECT_EQ(assembleRequestFrame(0x0E, image), 19u);
}

TEST(RequestFrame, TwoThreadsBuildingAtOnceNeverMixTheirBytes) {
    std::atomic<int> mixed{0};
    auto builder = [&](uint8_t fill) {
        uint8_t image[kFrameImageSize];
        for (int i = 0; i < 2000; ++i) {
            for (int k = 0; k < 10; ++k)
                if (!AppendToRequest(&fill, 1)) ++mixed;
            const size_t len = assembleRequestFrame(fill, image);
            if (len != kRequestOverhead + 10) ++mixed;
            for (int k = 0; k < 10; ++k)
                if (image[15 + k] != fill) ++mixed;
        }
    };
    std::thread a(builder, uint8_t{0x11}), b(builder, uint8_t{0x22});
    a.join();
    b.join();
    EXPECT_EQ(mixed.load(), 0);
}
