// What the support log keeps of a firmware update against a simulated unit
// whose answers come late, as on a radio: the connection, the file loaded, each
// step, each page written with the unit's answer, the verdict and the message.

#include <fstream>
#include <sstream>

#include "platform/support_log.h"
#include "tests/firmware/flash_fixture.h"

using namespace wirak;
using namespace wirak::test;

namespace {

class SupportLogOnSim : public FlashOnSim {
  protected:
    void SetUp() override {
        FlashOnSim::SetUp();
        folder_ = std::string(std::getenv("WIRAK_PORT_DIR")) + "/state/wirak";
        ASSERT_TRUE(supportLog().open(folder_));
    }
    void TearDown() override {
        supportLog().close();
        FlashOnSim::TearDown();
    }
    std::string logged() const {
        std::ifstream in(folder_ + "/wirak.log");
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string folder_;
};

TEST_F(SupportLogOnSim, AFirmwareUpdateLeavesItsStepsWritesAnswersAndVerdict) {
    connect(sim::LineKind::rs485,
            [](sim::Options& o) { o.turnaround = std::chrono::milliseconds(150); });
    std::vector<uint8_t> image(300);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
    const std::string file = hexFile(0xC10000, image);
    const long long press = pressWithFile("Wrakl_v01.firmware", file);
    ASSERT_TRUE(finished(press));

    const std::string log = logged();
    // The update's own steps in their order, and the exchanges' outcomes in
    // theirs: an outcome is written by the thread that ran the exchange, which
    // the update does not wait for once the answer is in, so the two orders are
    // each kept but not against each other.
    const std::vector<std::string> steps = {
        "connection: port 5 (",
        "), unit 5\n",
        "file loaded: " + file + "\n",
        "firmware: step: link test\n",
        "firmware: step: restart into the loader\n",
        "firmware: step: page writes\n",
        "firmware: page answer status 1 address 0xC10000\n",
        "firmware: page answer status 1 address 0xC10100\n",
        "firmware: step: restart into the new firmware\n",
        "firmware: verdict: done\n",
        "box \"Komunikat\" Programowanie pamięci FLASH Wiraka\\nzostało wykonane prawidłowo.\\n\n",
    };
    const std::vector<std::string> outcomes = {
        "write to unit 5: command 0x64: answered\n", "write to unit 5: command 0x65: answered\n",
        "write to unit 5: command 0x65: answered\n", "write to unit 5: command 0x65: answered\n",
        "write to unit 5: command 0x68: answered\n",
    };
    // An answered write is in the log before the step its answer lets begin:
    // it is noted before the answer is handed over.
    const std::vector<std::string> answerThenStep = {
        "firmware: step: link test\n",
        "write to unit 5: command 0x64: answered\n",
        "firmware: step: restart into the loader\n",
    };
    for (const auto* inOrder : {&steps, &outcomes, &answerThenStep}) {
        size_t at = 0;
        for (const std::string& line : *inOrder) {
            const size_t found = log.find(line, at);
            ASSERT_NE(found, std::string::npos) << "no \"" << line << "\" after " << at << " in\n"
                                                << log;
            at = found + line.size();
        }
    }
}

}  // namespace
