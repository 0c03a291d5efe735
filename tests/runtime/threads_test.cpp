// The thread contract of the run-time: who may touch what, where callbacks and
// ticks run, and that popups from other threads are answered while the
// user-interface thread is busy.

#include "runtime/runtime_fixture.h"

#include <gtest/gtest.h>

#include <future>

using namespace wirak;
using namespace wirak::testing;
using namespace std::chrono_literals;

TEST(UiThreads, ValuesAndRowsWrittenFromManyThreadsAreReadBack) {
    Runtime rt;
    int p = rt.loadPanel(testPanel());
    constexpr int kThreads = 4;
    constexpr int kRows = 2000;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < kRows; ++i) {
                rt.appendListItem(p, kEvents,
                                  "\x1b"
                                  "fg00FF00 row",
                                  t);
                rt.setValue(p, kLevel, t * 10 + 1);
                rt.setText(p, kStatus, "Łączność " + std::to_string(t));
            }
        });
    // A frontend collecting change marks meanwhile, as the Qt timer does.
    std::atomic<bool> done{false};
    std::thread drawer([&] {
        while (!done) {
            rt.takeChanges();
            rt.listRow(p, kEvents, 0);
        }
    });
    for (auto& w : writers) w.join();
    done = true;
    drawer.join();

    EXPECT_EQ(rt.listItemCount(p, kEvents), kThreads * kRows);
    std::vector<int> perThread(kThreads, 0);
    for (int i = 0; i < kThreads * kRows; ++i) ++perThread[rt.listItemValue(p, kEvents, i)];
    for (int n : perThread) EXPECT_EQ(n, kRows);
    double level = rt.getValue(p, kLevel);
    EXPECT_TRUE(level == 1 || level == 11 || level == 21 || level == 31) << level;
    EXPECT_EQ(rt.getText(p, kStatus).rfind("Łączność ", 0), 0u);
}

TEST(UiThreads, CallbacksRunOnlyOnTheUserInterfaceThread) {
    Runtime rt;
    Deliveries seen;
    int p = rt.loadPanel(testPanel(seen.recorder()));
    rt.showPanel(p);
    rt.appendListItem(p, kEvents, "a", 0);
    rt.appendListItem(p, kEvents, "b", 0);
    rt.setTimerInterval(p, kPoll, 0.005);
    UiLoop loop(rt);

    // Operators and program threads all at once; program writes raise no events.
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < 50; ++i) rt.operatorPress(p, kWrite);
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 50; ++i) rt.operatorSetValue(p, kCount, i + 1);
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 50; ++i) rt.setValue(p, kLevel, i);
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 50; ++i) rt.operatorEvent(p, kEvents, UiEvent::LeftClick, i % 2);
    });
    for (auto& t : threads) t.join();
    ASSERT_TRUE(eventually([&] { return seen.of(kWrite, UiEvent::Commit).size() == 50; }));
    ASSERT_TRUE(eventually([&] { return seen.of(kPoll, UiEvent::TimerTick).size() >= 3; }));
    ASSERT_TRUE(rt.waitUntilIdle(20s));

    for (const Delivery& d : seen.all()) EXPECT_EQ(d.thread, loop.id());
    EXPECT_EQ(seen.of(kCount, UiEvent::ValueChanged).size(), 50u);
    EXPECT_EQ(seen.of(kCount, UiEvent::Commit).size(), 50u);
    EXPECT_TRUE(seen.of(kLevel, UiEvent::ValueChanged).empty());
    EXPECT_EQ(seen.of(kEvents, UiEvent::LeftClick).size(), 50u);
}

TEST(UiThreads, TickWaitsForASleepingCallbackAndDoesNotPileUp) {
    Runtime rt;
    ManualClock clock;
    rt.setClockForTesting(clock.source());
    std::atomic<bool> inCallback{false};
    std::atomic<bool> release{false};
    Deliveries seen;
    UiCallback callback = seen.recorder([&](const Delivery& d) {
        if (d.control != kWrite) return;
        inCallback = true;
        eventually([&] { return release.load(); });  // the callback sleeps
        inCallback = false;
    });
    int p = rt.loadPanel(testPanel(callback));  // the poll timer: 1 s, enabled
    rt.showPanel(p);
    UiLoop loop(rt);

    rt.operatorPress(p, kWrite);
    ASSERT_TRUE(eventually([&] { return inCallback.load(); }));
    clock.advance(rt, 10s);  // ten intervals pass while the callback sleeps
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(seen.of(kPoll, UiEvent::TimerTick).empty());

    release = true;
    ASSERT_TRUE(eventually([&] { return seen.of(kPoll, UiEvent::TimerTick).size() == 1; }));
    ASSERT_TRUE(rt.waitUntilIdle(20s));
    EXPECT_EQ(seen.of(kPoll, UiEvent::TimerTick).size(), 1u);  // one tick, not ten

    clock.advance(rt, 1s);  // the next interval brings the next tick
    ASSERT_TRUE(eventually([&] { return seen.of(kPoll, UiEvent::TimerTick).size() == 2; }));
    rt.setTimerEnabled(p, kPoll, false);
    clock.advance(rt, 5s);
    ASSERT_TRUE(rt.waitUntilIdle(20s));
    EXPECT_EQ(seen.of(kPoll, UiEvent::TimerTick).size(), 2u);
}

TEST(UiThreads, ProcessPendingEventsRunsWaitingCallbacksInPlace) {
    Runtime rt;
    ManualClock clock;
    rt.setClockForTesting(clock.source());
    std::atomic<int> processed{-1};
    std::atomic<int> pressesDuringLongCallback{0};
    std::atomic<bool> go{false};
    Deliveries seen;
    int p = 0;
    UiCallback callback = seen.recorder([&](const Delivery& d) {
        if (d.control == kClear && d.event == UiEvent::Commit) {
            // A long operation that keeps the user interface alive.
            eventually([&] { return go.load(); });
            processed = rt.processPendingEvents();
            pressesDuringLongCallback = static_cast<int>(seen.of(kWrite, UiEvent::Commit).size());
        }
    });
    p = rt.loadPanel(testPanel(callback));
    rt.showPanel(p);
    EXPECT_EQ(rt.processPendingEvents(), kUiNotUiThread);  // not the user-interface thread
    UiLoop loop(rt);

    long long started = rt.operatorPress(p, kClear);
    rt.operatorPress(p, kWrite);
    rt.operatorPress(p, kWrite);
    clock.advance(rt, 5s);
    go = true;
    ASSERT_TRUE(rt.waitForEvent(started, 20s));
    EXPECT_EQ(pressesDuringLongCallback.load(), 2);
    // Two presses and one tick of the poll timer, however long it was due.
    EXPECT_EQ(processed.load(), 3);
    EXPECT_EQ(seen.of(kPoll, UiEvent::TimerTick).size(), 1u);
}

TEST(UiThreads, ACallbackKnowsItsEventAndWhichEventsWereMadeBeforeItsBoxWasAnswered) {
    Runtime rt;
    std::atomic<bool> go{false};
    std::atomic<long long> current{-1}, queuedAtBox{-1};
    Deliveries seen;
    std::vector<long long> presses;  // as the callback saw them; UI thread, read after the loop
    std::mutex pressesMutex;         // guards presses; written by the user-interface thread
    UiCallback callback = seen.recorder([&](const Delivery& d) {
        if (d.control == kName && d.event == UiEvent::LostFocus) {
            current = rt.currentEvent();
            // The box: the operator's next presses come while it is up.
            eventually([&] { return go.load(); });
            queuedAtBox = rt.lastQueuedEvent();
        }
        if (d.control == kWrite && d.event == UiEvent::Commit) {
            std::lock_guard lock(pressesMutex);
            presses.push_back(rt.currentEvent());
        }
    });
    const int p = rt.loadPanel(testPanel(callback));
    rt.showPanel(p);
    EXPECT_EQ(rt.lastQueuedEvent(), 0);
    EXPECT_EQ(rt.currentEvent(), 0);
    UiLoop loop(rt);

    const long long left = rt.operatorEvent(p, kName, UiEvent::LostFocus);
    ASSERT_TRUE(eventually([&] { return current.load() == left; }));
    const long long during = rt.operatorPress(p, kWrite);
    go = true;
    ASSERT_TRUE(rt.waitForEvent(during, 20s));
    const long long after = rt.operatorPress(p, kWrite);
    ASSERT_TRUE(rt.waitForEvent(after, 20s));

    EXPECT_EQ(queuedAtBox.load(), during);
    std::lock_guard lock(pressesMutex);
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_LE(presses[0], queuedAtBox.load()) << "made while the box was up";
    EXPECT_GT(presses[1], queuedAtBox.load()) << "made after it";
    EXPECT_EQ(rt.currentEvent(), 0);
}

TEST(UiThreads, PopupFromAResponseThreadIsAnsweredWhileTheUiThreadSleeps) {
    Runtime rt;
    HeadlessFrontend fe(rt);
    fe.setAutoAnswerMessages(false);
    rt.setFrontend(&fe);
    std::atomic<bool> answeredDuringSleep{false};
    std::atomic<bool> responseAnswered{false};
    int p = rt.loadPanel(testPanel([&](int, int control, UiEvent event, int, int) {
        if (control == kWrite && event == UiEvent::Commit) {
            // The user-interface thread sleeps until the response thread's box is answered.
            answeredDuringSleep = eventually([&] { return responseAnswered.load(); });
        }
        return 0;
    }));
    rt.showPanel(p);
    {
        UiLoop loop(rt);
        long long pressed = rt.operatorPress(p, kWrite);
        std::thread response([&] {
            rt.messagePopup("RS232 Komunikat", "Brak odpowiedzi");
            bool retry = rt.retryCancelPopup("Błąd", "Powtórzyć?");
            responseAnswered = retry;
        });
        PopupRequest shown;
        ASSERT_TRUE(fe.waitForPopup(20s, &shown));
        EXPECT_EQ(shown.title, "RS232 Komunikat");
        EXPECT_TRUE(fe.answer({true, {}}));
        ASSERT_TRUE(fe.waitForPopup(20s, &shown));
        EXPECT_EQ(shown.kind, PopupKind::RetryCancel);
        EXPECT_EQ(shown.icon, MessageIcon::Error);
        fe.answer({true, {}});
        response.join();
        ASSERT_TRUE(rt.waitForEvent(pressed, 20s));
    }
    EXPECT_TRUE(answeredDuringSleep);
    rt.setFrontend(nullptr);
}

TEST(UiThreads, CursorMoveRaisesCommitWithTheNewSample) {
    Runtime rt;
    HeadlessFrontend fe(rt);
    std::atomic<int> sampleSeenInCallback{-2};
    std::atomic<int> cursorOfEvent{0};
    int p = rt.loadPanel(testPanel([&](int panel, int control, UiEvent event, int d1, int) {
        if (control == kPlot && event == UiEvent::Commit) {
            int sample = -1;
            rt.getCursorSample(panel, control, 1, nullptr, &sample);
            cursorOfEvent = d1;
            sampleSeenInCallback = sample;
        }
        return 0;
    }));
    rt.showPanel(p);
    std::vector<float> y(100);
    for (int i = 0; i < 100; ++i) y[i] = static_cast<float>(i * i);
    int plot = rt.plotY(p, kPlot, std::span<const float>(y), 0xFFFF00);
    UiLoop loop(rt);

    long long moved = fe.moveCursor("test.plot", 1, 40);
    ASSERT_GT(moved, 0);
    ASSERT_TRUE(rt.waitForEvent(moved, 20s));
    EXPECT_EQ(sampleSeenInCallback.load(), 40);
    EXPECT_EQ(cursorOfEvent.load(), 1);
    int onPlot = 0;
    rt.getCursorSample(p, kPlot, 1, &onPlot, nullptr);
    EXPECT_EQ(onPlot, plot);
    EXPECT_EQ(fe.moveCursor("test.plot", 1, 100), kUiBadArgument);
    EXPECT_EQ(fe.moveCursor("test.plot", 2, 7) > 0, true);
    EXPECT_EQ(rt.activeCursor(p, kPlot), 2);
}

TEST(UiThreads, EventsForADiscardedPanelAreDropped) {
    Runtime rt;
    Deliveries seen;
    std::atomic<bool> release{false};
    int p = 0;
    p = rt.loadPanel(testPanel(seen.recorder([&](const Delivery& d) {
        if (d.control == kClear && d.event == UiEvent::Commit)
            eventually([&] { return release.load(); });
    })));
    rt.showPanel(p);
    UiLoop loop(rt);
    long long first = rt.operatorPress(p, kClear);
    long long second = rt.operatorPress(p, kWrite);
    ASSERT_TRUE(eventually([&] { return !seen.of(kClear, UiEvent::Commit).empty(); }));
    rt.discardPanel(p);  // while the first callback still runs
    release = true;
    ASSERT_TRUE(rt.waitForEvent(first, 20s));
    ASSERT_TRUE(rt.waitForEvent(second, 20s));
    EXPECT_TRUE(seen.of(kWrite, UiEvent::Commit).empty());
}

// The exit asked from outside (end of input, a signal) waits for the callback
// that runs, whose question is answered as cancelled, and never runs inside it.
TEST(UiThreads, AnExitRequestRunsTheExitHandlerOnTheUiThreadOnceTheCallbackReturns) {
    Runtime rt;
    HeadlessFrontend fe(rt);
    rt.setFrontend(&fe);
    std::atomic<int> exits{0};
    std::atomic<bool> exitInsideCallback{false};
    std::atomic<int> answer{-1};
    std::atomic<bool> pendingInside{false};
    std::thread::id exitThread;
    int p = rt.loadPanel(testPanel([&](int, int control, UiEvent event, int, int) {
        if (control != kClear || event != UiEvent::Commit) return 0;
        answer = rt.confirmPopup("Uwaga !!!", "Zmienić ???");
        rt.processPendingEvents();
        exitInsideCallback = exits > 0;
        pendingInside = rt.exitPending();  // a long callback can see it and end early
        return 0;
    }));
    rt.setExitHandler([&] {
        exitThread = std::this_thread::get_id();
        ++exits;
        rt.quitUserInterface();
    });
    rt.showPanel(p);
    {
        UiLoop loop(rt);
        rt.operatorPress(p, kClear);
        ASSERT_TRUE(fe.waitForPopup(20s));
        rt.requestExit();
        ASSERT_TRUE(eventually([&] { return exits == 1; }));
        EXPECT_EQ(exitThread, loop.id());
    }
    EXPECT_EQ(answer, 0);
    EXPECT_FALSE(exitInsideCallback);
    EXPECT_TRUE(pendingInside);
    EXPECT_FALSE(rt.exitPending()) << "the handler has run";
    EXPECT_EQ(exits, 1);
    rt.setFrontend(nullptr);
}

// A callback whose question an exit has answered sees the exit waiting at once,
// however long the frontend takes over its own part of the exit.
TEST(UiThreads, AnExitThatAnswersAQuestionIsPendingWhenTheCallbackGoesOn) {
    struct SlowToExit : HeadlessFrontend {
        using HeadlessFrontend::HeadlessFrontend;
        void exitRequested() override {
            HeadlessFrontend::exitRequested();  // answers the open question
            std::this_thread::sleep_for(200ms);
        }
    };
    Runtime rt;
    SlowToExit fe(rt);
    rt.setFrontend(&fe);
    std::atomic<int> pendingAfterAnswer{-1};
    int p = rt.loadPanel(testPanel([&](int, int control, UiEvent event, int, int) {
        if (control != kClear || event != UiEvent::Commit) return 0;
        rt.confirmPopup("Uwaga !!!", "Zmienić ???");
        pendingAfterAnswer = rt.exitPending() ? 1 : 0;
        return 0;
    }));
    rt.setExitHandler([&] { rt.quitUserInterface(); });
    rt.showPanel(p);
    {
        UiLoop loop(rt);
        rt.operatorPress(p, kClear);
        ASSERT_TRUE(fe.waitForPopup(20s));
        rt.requestExit();
        ASSERT_TRUE(eventually([&] { return pendingAfterAnswer != -1; }));
    }
    EXPECT_EQ(pendingAfterAnswer, 1);
    rt.setFrontend(nullptr);
}

TEST(UiThreads, AnExitAskedBeforeTheLoopRunsIsKeptAndWithoutAHandlerTheLoopJustEnds) {
    Runtime rt;
    // Runs the loop on a thread; true when it ended by itself within the deadline.
    auto loopEnds = [&] {
        auto run = std::async(std::launch::async, [&] { return rt.runUserInterface(); });
        const bool ended = run.wait_for(20s) == std::future_status::ready;
        if (!ended) rt.quitUserInterface();
        return ended;
    };
    rt.requestExit();
    EXPECT_TRUE(loopEnds());
    int exits = 0;
    rt.setExitHandler([&] {
        ++exits;
        rt.quitUserInterface();
    });
    rt.requestExit();
    EXPECT_TRUE(loopEnds());
    EXPECT_EQ(exits, 1);
}

// A flood of one failure from the link's threads: 50 boxes of the same text while
// the first is on screen make two boxes, the second with the count of the others;
// boxes of another text or title are each shown as they come.
TEST(UiThreads, ABoxThatRepeatsTheOneOnScreenIsCountedAndShownOnceAfterIt) {
    Runtime rt;
    HeadlessFrontend fe(rt);
    fe.setAutoAnswerMessages(false);
    rt.setFrontend(&fe);
    const std::string title = "Błąd", text = "Odebrano inna ramke!";
    std::vector<std::future<void>> boxes;  // each box's caller
    auto show = [&](const std::string& t, const std::string& x) {
        boxes.push_back(std::async(std::launch::async,
                                   [&rt, t, x] { rt.messagePopup(t, x, MessageIcon::Error); }));
        return boxes.size() - 1;
    };
    // Whatever fails, no caller is left waiting for an answer at the end.
    struct Closer {
        HeadlessFrontend& fe;
        ~Closer() { fe.shutdown(); }
    } closer{fe};
    auto shownCount = [&] { return fe.popups().size(); };
    auto returned = [&](std::size_t box) {
        return boxes[box].wait_for(20s) == std::future_status::ready;
    };

    const std::size_t first = show(title, text);
    ASSERT_TRUE(fe.waitForPopup(20s));
    for (int i = 0; i < 49; ++i) show(title, text);
    // The repeats return without an answer: nothing of theirs waits on screen.
    for (std::size_t i = first + 1; i < boxes.size(); ++i) ASSERT_TRUE(returned(i)) << i;
    EXPECT_EQ(shownCount(), 1u);

    const std::size_t otherText = show(title, "Odebrano zla ramke!");
    const std::size_t otherTitle = show("RS232 Komunikat", text);
    ASSERT_TRUE(eventually([&] { return shownCount() == 3; }));

    // Closed, the box on screen is followed by the one box of its repeats.
    ASSERT_TRUE(fe.answer({true, {}}));
    ASSERT_TRUE(eventually([&] { return shownCount() == 4; }));
    const PopupRequest follow = fe.popups().back().request;
    EXPECT_EQ(follow.kind, PopupKind::Message);
    EXPECT_EQ(follow.title, title);
    EXPECT_EQ(follow.icon, MessageIcon::Error);
    EXPECT_EQ(follow.text, text + "\n(powtórzono 49 razy)");
    EXPECT_EQ(boxes[first].wait_for(0s), std::future_status::timeout);  // its follower is up
    while (fe.answer({true, {}})) {
    }
    EXPECT_TRUE(returned(first));
    EXPECT_TRUE(returned(otherText));
    EXPECT_TRUE(returned(otherTitle));
    EXPECT_EQ(shownCount(), 4u);

    // With nothing on screen the same text is a box of its own again.
    const std::size_t again = show(title, text);
    PopupRequest shown;
    ASSERT_TRUE(fe.waitForPopup(20s, &shown));
    EXPECT_EQ(shown.text, text);
    fe.answer({true, {}});
    EXPECT_TRUE(returned(again));
    rt.setFrontend(nullptr);
}

TEST(UiThreads, PostedBoxesReturnAtOnceAndComeOneAfterAnotherWithTheirRepeatsCounted) {
    Runtime rt;
    HeadlessFrontend fe(rt);
    fe.setAutoAnswerMessages(false);
    rt.setFrontend(&fe);
    struct Closer {
        HeadlessFrontend& fe;
        ~Closer() { fe.shutdown(); }
    } closer{fe};
    std::atomic<int> closed{0};
    // Posting on another thread, so that a post that waits fails the test instead of hanging it.
    auto post = [&](const std::string& text, int times) {
        auto poster = std::async(std::launch::async, [&, text, times] {
            for (int i = 0; i < times; ++i)
                rt.postMessagePopup("Błąd", text, MessageIcon::Error, [&] { ++closed; });
        });
        return poster.wait_for(20s) == std::future_status::ready;
    };
    auto next = [&] {
        PopupRequest r;
        EXPECT_TRUE(fe.waitForPopup(20s, &r));
        return r.text;
    };

    ASSERT_TRUE(post("Odebrano inna ramke!", 1));
    EXPECT_EQ(next(), "Odebrano inna ramke!");
    // A second text waits behind the box on screen; repeats of either are counted.
    ASSERT_TRUE(post("Odebrano niespodziewany SYS_RAM!", 1));
    ASSERT_TRUE(post("Odebrano inna ramke!", 5));
    ASSERT_TRUE(post("Odebrano niespodziewany SYS_RAM!", 1));
    EXPECT_EQ(closed, 6);  // the repeats leave nothing open
    EXPECT_EQ(fe.popups().size(), 1u);

    const std::vector<std::string> expected = {
        "Odebrano inna ramke!\n(powtórzono 5 razy)",
        "Odebrano niespodziewany SYS_RAM!",
        "Odebrano niespodziewany SYS_RAM!\n(powtórzono 1 raz)",
    };
    for (const std::string& text : expected) {
        ASSERT_TRUE(fe.answer({true, {}}));
        EXPECT_EQ(next(), text);
    }
    EXPECT_EQ(closed, 7);  // the first box is closed with its repeats
    ASSERT_TRUE(fe.answer({true, {}}));
    EXPECT_TRUE(eventually([&] { return closed == 8; }));
    EXPECT_EQ(fe.popups().size(), 4u);

    // The end of input answers what waits; detached, the run-time shows nothing
    // more, and its popup thread has ended.
    ASSERT_TRUE(post("Czas wysylania większy od 2s", 1));
    ASSERT_TRUE(fe.waitForPopup(20s));
    fe.shutdown();
    rt.setFrontend(nullptr);
    EXPECT_EQ(closed, 9);
    ASSERT_TRUE(post("Czas wysylania większy od 2s", 1));
    EXPECT_EQ(closed, 10);
    EXPECT_EQ(fe.popups().size(), 5u);
}
