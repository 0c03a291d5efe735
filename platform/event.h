#pragma once
// Events in the manner the link and the command engine expect them: an auto-reset
// event wakes one waiter and clears itself; a manual-reset event stays set until
// reset. waitAny() waits for the first of several events with a time-out.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

namespace wirak {

enum class EventReset { Auto, Manual };

class Event {
  public:
    explicit Event(EventReset reset = EventReset::Auto, bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();    // any thread
    void reset();  // any thread
    bool isSet() const;

    // Waits until the event is set or the time-out passes (ms; kInfinite waits
    // without limit). Returns true when the event was set; an auto-reset event
    // is then cleared for this waiter.
    bool wait(uint32_t timeoutMs);

    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

  private:
    friend int waitAny(std::initializer_list<Event*> events, uint32_t timeoutMs);
    friend int waitAny(const std::vector<Event*>& events, uint32_t timeoutMs);
    struct Waiter;
    bool tryConsumeLocked();  // called with mutex_ held

    const EventReset reset_;
    mutable std::mutex mutex_;  // guards set_ and waiters_
    std::condition_variable cv_;
    bool set_;
    std::vector<std::shared_ptr<Waiter>> waiters_;  // waitAny() callers sleeping on this event
};

// Waits for the first of the events to be set. Returns its index, or -1 after
// the time-out (ms; Event::kInfinite for none). When several are set, the lowest
// index wins, as a wait on several objects does. An auto-reset event that wins
// is cleared; the others are left alone.
int waitAny(std::initializer_list<Event*> events, uint32_t timeoutMs);
int waitAny(const std::vector<Event*>& events, uint32_t timeoutMs);

}  // namespace wirak
