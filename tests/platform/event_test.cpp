#include "platform/event.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <poll.h>
#endif

#include <thread>

#include "platform/pollable_event.h"

using namespace wirak;

TEST(Event, AutoResetWakesOneWaitAndClears) {
    Event e(EventReset::Auto);
    e.set();
    EXPECT_TRUE(e.wait(0));
    EXPECT_FALSE(e.wait(10));
}

TEST(Event, ManualResetStaysSetUntilReset) {
    Event e(EventReset::Manual);
    e.set();
    EXPECT_TRUE(e.wait(0));
    EXPECT_TRUE(e.wait(0));
    e.reset();
    EXPECT_FALSE(e.wait(5));
}

TEST(Event, WaitAnyReturnsLowestSetIndexAndConsumesOnlyIt) {
    Event a(EventReset::Auto), b(EventReset::Auto), m(EventReset::Manual);
    b.set();
    m.set();
    EXPECT_EQ(waitAny({&a, &b, &m}, 0), 1);
    EXPECT_FALSE(b.isSet());
    EXPECT_TRUE(m.isSet());
    EXPECT_EQ(waitAny({&a, &b, &m}, 0), 2);
    EXPECT_EQ(waitAny({&a, &b}, 20), -1);
}

TEST(Event, WaitAnyWakesWhenAnotherThreadSets) {
    Event a, b;
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        b.set();
    });
    EXPECT_EQ(waitAny({&a, &b}, 5000), 1);
    t.join();
}

TEST(Event, ManyWaitersOnOneAutoEventEachGetOneSet) {
    Event e(EventReset::Auto);
    std::atomic<int> woken{0};
    std::vector<std::thread> ts;
    for (int i = 0; i < 4; ++i)
        ts.emplace_back([&] {
            if (waitAny({&e}, 5000) == 0) ++woken;
        });
    for (int i = 1; i <= 4; ++i) {
        e.set();
        // One set wakes exactly one waiter; wait for it before the next set.
        for (int n = 0; n < 5000 && woken.load() < i; ++n)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto& t : ts) t.join();
    EXPECT_EQ(woken.load(), 4);
}

// Windows has no descriptor; its event object is looked at in platform_win_test.cpp.
#ifndef _WIN32
TEST(PollableEvent, ItsDescriptorIsReadableExactlyWhileSet) {
    PollableEvent e;
    ASSERT_TRUE(e.open());
    auto readable = [&] {
        pollfd p{e.fd(), POLLIN, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
    };
    EXPECT_FALSE(readable());
    e.set();
    e.set();
    EXPECT_TRUE(readable());
    EXPECT_TRUE(e.isSet());
    Event other;
    EXPECT_EQ(waitAny({&other, &e.event()}, 0), 1);  // manual reset: still set
    EXPECT_TRUE(readable());
    e.reset();
    EXPECT_FALSE(readable());
    EXPECT_FALSE(e.wait(0));
    EXPECT_TRUE(e.close());
    EXPECT_FALSE(e.isOpen());
}
#endif
