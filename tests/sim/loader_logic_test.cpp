// The unit's loader with the time passed in: when a restart leads into the
// loader and when out of it, as the program's firmware update drives it, and the
// loader's odd answers that tests of the update ask for.

#include <gtest/gtest.h>

#include "sim/bytes.h"
#include "sim/codes.h"
#include "sim/unit.h"

using namespace wirak::sim;
using namespace std::chrono_literals;

namespace {

const TimePoint t0 = TimePoint(std::chrono::hours(1000));

Request request(uint8_t code, const Bytes& payload = {}) {
    Request r;
    r.address = 5;
    r.code = code;
    r.payloadSize = static_cast<uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), r.payloadBytes.begin());
    return r;
}

Bytes page(uint32_t address, uint8_t fill) {
    Bytes b;
    PayloadWriter(b).u32(address);
    b.resize(4 + kFlashPage, fill);
    return b;
}

Bytes testWords() {
    Bytes b;
    PayloadWriter w(b);
    for (int i = 0; i < 48; ++i) w.u32(0xA55AC33C);
    return b;
}

class Loader : public ::testing::Test {
  protected:
    Reply send(uint8_t code, const Bytes& payload = {}) {
        now += 200ms;  // past the deafness of a restart
        return unit.handle(request(code, payload), now);
    }
    bool inLoader() const { return unit.state().loader.inLoader; }

    TimePoint now = t0;
    Unit unit{{5, 4, "A"}, t0, 1};
};

}  // namespace

// The program's sequence: link test, restart (three copies, status requests, a
// restart it waits for), link test, pages, the same restart again.
TEST_F(Loader, TheProgramsRestartSequenceEntersTheLoaderAndTheSameSequenceLeavesItAfterThePages) {
    auto restartSequence = [&] {
        for (int copy = 0; copy < 3; ++copy) send(code::kRestart);
        send(code::kStatus);
        return send(code::kRestart);
    };
    send(code::kEnterBoot, testWords());
    EXPECT_EQ(restartSequence().code, code::kRestart);
    EXPECT_TRUE(inLoader()) << "the copies and the answered restart keep the fresh loader";

    send(code::kEnterBoot, testWords());
    EXPECT_EQ(send(code::kPageWrite, page(0xC00000, 0x11)).payload[0], 1);
    EXPECT_EQ(send(code::kPageWrite, page(0xC00080, 0x22)).payload[0], 1);
    restartSequence();
    EXPECT_FALSE(inLoader());
    EXPECT_EQ(send(code::kPageWrite, page(0xC00100, 0x33)).payload[0], 0)
        << "the firmware writes nothing";
    EXPECT_EQ(unit.state().flash.bytes()[0x80], 0x22);
}

// A restart after a link test only: the unit waits in its loader, and starts its
// firmware by itself once none of its own commands has come for its patience.
TEST_F(Loader, ALoaderLeftAloneStartsTheFirmwareAfterItsPatience) {
    send(code::kEnterBoot, testWords());
    send(code::kRestart);
    send(code::kRestart);
    ASSERT_TRUE(inLoader());
    EXPECT_TRUE(send(code::kReadSettings).kind == Reply::Kind::none) << "the loader's silence";

    unit.state().loader.patience = 5s;
    now += 4s;
    EXPECT_EQ(send(code::kPageStatus).code, code::kPageStatus);
    EXPECT_TRUE(inLoader()) << "its own commands keep it waiting";
    now += 3s;
    EXPECT_EQ(send(code::kStatus).code, code::kStatus);
    now += 1s;
    EXPECT_TRUE(send(code::kReadSettings).kind == Reply::Kind::none);
    EXPECT_TRUE(inLoader());
    now += 1s;  // over five seconds since its last own command, whatever else came
    EXPECT_EQ(send(code::kReadSettings).code, code::kReadSettings);
    EXPECT_FALSE(inLoader());
}

// An interrupted update left the loader spoken to: the next update starts with a
// link test in the loader and must still find it after its restart.
TEST_F(Loader, AnUpdateRunAgainOnAHalfWrittenLoaderKeepsItThroughTheFirstRestart) {
    send(code::kEnterBoot, testWords());
    send(code::kRestart);
    send(code::kEnterBoot, testWords());
    send(code::kPageWrite, page(0xC00000, 0x11));

    send(code::kEnterBoot, testWords());  // the second update's link test
    send(code::kRestart);
    send(code::kRestart);
    EXPECT_TRUE(inLoader());
    send(code::kEnterBoot, testWords());
    send(code::kPageWrite, page(0xC00000, 0x44));
    send(code::kRestart);
    EXPECT_FALSE(inLoader());
    EXPECT_EQ(unit.state().flash.bytes()[0], 0x44);
}

TEST_F(Loader, ACorruptEchoChangesOneWordAndAnOddPageAnswerReportsWhatItIsTold) {
    unit.state().corruptEcho = true;
    Reply echo = send(code::kEnterBoot, testWords());
    ASSERT_EQ(echo.payload.size(), 192u);
    int changed = 0;
    for (size_t w = 0; w < 48; ++w)
        changed += !std::equal(echo.payload.begin() + w * 4, echo.payload.begin() + w * 4 + 4,
                               testWords().begin() + w * 4);
    EXPECT_EQ(changed, 1);

    unit.state().corruptEcho = false;
    send(code::kRestart);
    unit.state().oddPageAnswer = OddPageAnswer{0xC00300, 1, 0xC00205};
    EXPECT_EQ(send(code::kPageWrite, page(0xC00300, 0x55)).payload,
              (Bytes{1, 0x05, 0x02, 0xC0, 0x00}));
    EXPECT_EQ(unit.state().flash.bytes()[0x300], 0x55);
    unit.state().oddPageAnswer = OddPageAnswer{0xC00380, 2, 0xC00380};
    EXPECT_EQ(send(code::kPageWrite, page(0xC00380, 0x66)).payload[0], 2);
    EXPECT_NE(unit.state().flash.bytes()[0x380], 0x66) << "only status 1 stores the page";
}

// What an empty EnterBOOT brings back, and how long a restart leaves the unit deaf.
TEST_F(Loader, AStrictLoaderEchoesAnEmptyEnterBootEmptyAndARestartIsDeafAsLongAsSet) {
    send(code::kEnterBoot, testWords());
    EXPECT_EQ(send(code::kEnterBoot).payload, testWords()) << "the words it still holds";
    unit.state().loader.strict = true;
    EXPECT_TRUE(send(code::kEnterBoot).payload.empty());
    EXPECT_EQ(send(code::kEnterBoot, testWords()).payload, testWords());

    for (auto deaf : {150ms, 300ms}) {
        unit.state().loader.restartDeaf = deaf;
        send(code::kRestart);
        EXPECT_FALSE(unit.listening(now + deaf - 1ms)) << deaf.count();
        EXPECT_TRUE(unit.listening(now + deaf)) << deaf.count();
    }
}
