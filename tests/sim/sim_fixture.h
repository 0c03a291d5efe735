#pragma once
// A simulated line on a fresh pty with a client on its slave side.

#include <gtest/gtest.h>

#include <memory>

#include "sim/frame_client.h"
#include "sim/simulator.h"

namespace wirak::simtest {

class SimLine {
  public:
    explicit SimLine(sim::Options options) : sim(std::move(options)) {
        std::string error;
        started = sim.start(&error);
        EXPECT_TRUE(started) << error;
        if (started) client = std::make_unique<FrameClient>(sim.slavePath());
    }
    FrameClient& line() { return *client; }

    sim::Simulator sim;
    bool started = false;
    std::unique_ptr<FrameClient> client;
};

inline sim::Options oneUnit(uint8_t number, int variant,
                            sim::LineKind kind = sim::LineKind::rs485) {
    sim::Options o;
    o.units = {{number, variant, "Slup 12"}};
    o.line = kind;
    return o;
}

}  // namespace wirak::simtest
