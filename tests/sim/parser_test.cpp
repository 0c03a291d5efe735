// The unit's receiver against hand-made request frames.

#include <gtest/gtest.h>

#include <vector>

#include "sim/frame.h"
#include "sim/frame_client.h"

using namespace wirak::sim;
using wirak::simtest::requestFrame;

namespace {

struct Seen {
    ReceiveOutcome outcome;
    uint8_t address;
    uint8_t code;
    Bytes payload;
};

// Feeds chunks of `bytes` of the given size, all at one moment, and collects what came out.
std::vector<Seen> feed(const Bytes& bytes, size_t chunk = 1000,
                       TimePoint at = TimePoint(std::chrono::seconds(100))) {
    RequestParser parser;
    std::vector<Seen> seen;
    for (size_t i = 0; i < bytes.size(); i += chunk) {
        std::span<const uint8_t> part(bytes.data() + i, std::min(chunk, bytes.size() - i));
        parser.feed(part, at, [&](ReceiveOutcome o, const Request& r) {
            seen.push_back({o, r.address, r.code, Bytes(r.payload().begin(), r.payload().end())});
        });
    }
    return seen;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST(SimRequestParser, AFrameIsTakenWholeHoweverItIsSplitAcrossReads) {
    Bytes frame = requestFrame(7, 0x02, Bytes(58, 0x41));
    for (size_t chunk : {1u, 2u, 3u, 5u, 16u, 1000u}) {
        auto seen = feed(frame, chunk);
        ASSERT_EQ(seen.size(), 1u) << "chunk " << chunk;
        EXPECT_EQ(seen[0].outcome, ReceiveOutcome::frame);
        EXPECT_EQ(seen[0].address, 7);
        EXPECT_EQ(seen[0].code, 0x02);
        EXPECT_EQ(seen[0].payload, Bytes(58, 0x41));
    }
}

TEST(SimRequestParser, AnEmptyPayloadFrameCarriesOnlyItsCode) {
    Bytes frame = requestFrame(0, 0x0e);
    ASSERT_EQ(frame.size(), 19u);
    auto seen = feed(frame);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].outcome, ReceiveOutcome::frame);
    EXPECT_TRUE(seen[0].payload.empty());
}

TEST(SimRequestParser, BadCrcsAreReportedAndTheNextFrameIsStillFound) {
    Bytes bad = requestFrame(5, 0x01, {1});
    bad[bad.size() - 2] ^= 0x01;
    // The same CRC sent least significant byte first is as wrong as a broken one.
    Bytes swapped = requestFrame(5, 0x0e);
    std::reverse(swapped.end() - 4, swapped.end());
    auto seen = feed(concat({bad, swapped, requestFrame(5, 0x0e)}), 3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].outcome, ReceiveOutcome::badCrc);
    EXPECT_EQ(seen[1].outcome, ReceiveOutcome::badCrc);
    EXPECT_EQ(seen[2].outcome, ReceiveOutcome::frame);
}

TEST(SimRequestParser, NoiseAnswersAndBrokenHeadersAreSkipped) {
    Bytes answer = {0xAA, 0x55, 0xAA, 0x55, 0x03, 0x01, 0x05, 0x0e, 1, 2, 3, 4};
    Bytes zeroLength = {0xAA, 0x55, 0xAA, 0x55, 0x02, 0x00, 0x05};
    Bytes noise = {0x00, 0xAA, 0x13, 0xAA, 0xAA, 0x55, 0x17, 0xFF, 0x55, 0xAA};
    Bytes input = concat({noise, answer, zeroLength, requestFrame(9, 0x17, {1, 2, 3, 4})});
    auto seen = feed(input, 4);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].outcome, ReceiveOutcome::frame);
    EXPECT_EQ(seen[0].address, 9);
    EXPECT_EQ(seen[0].payload, (Bytes{1, 2, 3, 4}));
}

TEST(SimRequestParser, FramesForAnyAddressAreTakenTheLineDecidesWhoAnswers) {
    auto seen = feed(concat({requestFrame(0, 0x0e), requestFrame(255, 0x0e)}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].address, 0);
    EXPECT_EQ(seen[1].address, 255);
}

TEST(SimRequestParser, APauseInsideAFrameBreaksItOff) {
    Bytes frame = requestFrame(3, 0x0e);
    RequestParser parser(std::chrono::milliseconds(100));
    std::vector<ReceiveOutcome> seen;
    auto sink = [&](ReceiveOutcome o, const Request&) { seen.push_back(o); };
    TimePoint t0(std::chrono::seconds(10));
    parser.feed(std::span(frame.data(), 14), t0, sink);
    EXPECT_TRUE(parser.inFrame());
    parser.feed(std::span(frame.data() + 14, frame.size() - 14), t0 + std::chrono::seconds(1),
                sink);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], ReceiveOutcome::gap);
    // A short pause is fine.
    seen.clear();
    parser.feed(std::span(frame.data(), 14), t0 + std::chrono::seconds(2), sink);
    parser.feed(std::span(frame.data() + 14, frame.size() - 14),
                t0 + std::chrono::seconds(2) + std::chrono::milliseconds(20), sink);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], ReceiveOutcome::frame);
}

TEST(SimRequestParser, ATruncatedFrameIsNeverTaken) {
    Bytes frame = requestFrame(3, 0x02, Bytes(58, 1));
    for (size_t cut = 0; cut < frame.size(); ++cut)
        EXPECT_TRUE(feed(Bytes(frame.begin(), frame.begin() + static_cast<long>(cut))).empty())
            << cut;
}

TEST(SimFrame, ResponsesAreFramedAsTheProgramExpects) {
    Bytes r = encodeResponse(5, 0x0e, Bytes{0, 0x33, 0x29});
    Bytes expectedHead = {0xAA, 0x55, 0xAA, 0x55, 0x03, 0x04, 0x05, 0x0e, 0x00, 0x33, 0x29};
    ASSERT_EQ(r.size(), expectedHead.size() + 4);
    EXPECT_TRUE(std::equal(expectedHead.begin(), expectedHead.end(), r.begin()));
    uint32_t crc = frameCrc(std::span(r.data() + 5, 6));
    EXPECT_EQ(r[11], crc >> 24);
    EXPECT_EQ(r[14], crc & 0xFF);
    const char* check = "123456789";
    EXPECT_EQ(frameCrc(std::span(reinterpret_cast<const uint8_t*>(check), 9)), 0xCBF43926u);
}
