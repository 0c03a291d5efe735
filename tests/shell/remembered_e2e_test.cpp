// What the program keeps of a run for the next one: the port it opened and the
// unit it spoke to, against a simulated unit whose answers come late, as on a radio.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/preferences.h"
#include "shell_fixture.h"

using namespace wirak;
using namespace wirak::test;

namespace {

class RememberedOnSim : public ShellOnSim {
  protected:
    // In the case's own folder (the port directory).
    std::string file() const {
        return std::string(std::getenv("WIRAK_PORT_DIR")) + "/config/wirak/wirak.conf";
    }
    std::string saved() const {
        std::ifstream in(file());
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(RememberedOnSim, TheOpenedPortAndTheUnitSpokenToAreKeptForTheNextStart) {
    sim::Options o = units({{.number = 5, .variant = 4, .name = "Slup 12"}});
    o.turnaround = std::chrono::milliseconds(200);
    startSim(std::move(o), 7);
    preferences().load(file(), false);
    startProgram(7, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Slup 12"); }));
    EXPECT_NE(saved().find("port=7\n"), std::string::npos) << saved();
    EXPECT_NE(saved().find("unit=5\n"), std::string::npos) << saved();

    // The operator turns to another unit on the same line.
    const long long set = operatorHand.setValue("Wrakl_v01.unit", 9);
    ASSERT_TRUE(runtime().waitForEvent(set, kLong));
    ASSERT_TRUE(until([&] { return saved().find("unit=9\n") != std::string::npos; })) << saved();
    EXPECT_NE(saved().find("port=7\n"), std::string::npos) << saved();
}

TEST_F(RememberedOnSim, AReadOnlyCopyKeepsNothing) {
    startSim(units({{.number = 5, .variant = 4, .name = "Slup 12"}}), 7);
    preferences().load(file(), true);
    startProgram(7, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Slup 12"); }));
    EXPECT_FALSE(std::filesystem::exists(file()));
}

}  // namespace
