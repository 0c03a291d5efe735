// The ports panel against a simulated unit behind a pseudo-terminal that stands
// in for a USB converter (its by-id name faked by a folder of links): the list,
// a fixed number for the converter, the pick that opens the port, a network
// port added and removed. The unit answers late, as on a radio.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/i18n.h"
#include "ports/ports_feature.h"
#include "shell_fixture.h"
#include "ui/ports_panel.h"

using namespace wirak;
using namespace wirak::test;
namespace fs = std::filesystem;

namespace {

constexpr const char* kConverter = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";

class PortsPanelOnSim : public ShellOnSim {
  protected:
    void SetUp() override {
        ShellOnSim::SetUp();
        dir_ = std::getenv("WIRAK_PORT_DIR");
        fs::create_directories(dir_ / "by-id");
        ::setenv("WIRAK_BY_ID_DIR", (dir_ / "by-id").c_str(), 1);
    }
    void TearDown() override {
        ShellOnSim::TearDown();
        ::unsetenv("WIRAK_BY_ID_DIR");
    }
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (int i = 0; i < runtime().listItemCount(portsPanel, kPortsList); ++i)
            out.push_back(runtime().listItemText(portsPanel, kPortsList, i));
        return out;
    }
    int rowOf(const std::string& part) {
        const std::vector<std::string> r = rows();
        for (size_t i = 0; i < r.size(); ++i)
            if (r[i].find(part) != std::string::npos) return static_cast<int>(i);
        return -1;
    }
    bool done(long long event) { return runtime().waitForEvent(event, kLong); }
    fs::path dir_;
};

TEST_F(PortsPanelOnSim, AConverterGetsAFixedNumberAndIsPickedIntoTheMainPanel) {
    sim::Options o = units({{.number = 5, .variant = 4, .name = "Slup 12"}});
    o.turnaround = std::chrono::milliseconds(200);
    startSim(std::move(o), 5);
    // The converter's stable name leads to the simulator's pty, as udev's link would.
    const std::string pty = fs::canonical(dir_ / "com5").string();
    fs::create_symlink(pty, dir_ / "by-id" / kConverter);
    fs::remove(dir_ / "com5");  // not yet known to the program by any number
    startProgram(97, 5);

    ASSERT_TRUE(done(operatorHand.press("Wrakl_v01.ports")));
    ASSERT_GE(portsPanel.load(), 0);
    EXPECT_TRUE(runtime().isPanelVisible(portsPanel));
    const int row = rowOf(kConverter);
    ASSERT_GE(row, 0);
    EXPECT_EQ(rows()[static_cast<size_t>(row)], "-       " + pty + "   " + kConverter);

    // Picking a port without a number says so and changes nothing.
    ASSERT_TRUE(done(operatorHand.pick("Porty.list", row)));
    ASSERT_TRUE(done(operatorHand.press("Porty.pick")));
    EXPECT_TRUE(until([&] { return shown("Porty", "Ten port nie ma jeszcze numeru."); }));
    EXPECT_EQ(value(kMainPort), 97);

    // A fixed number: the entry links to the stable name.
    ASSERT_TRUE(done(operatorHand.setValue("Porty.number", 12)));
    ASSERT_TRUE(done(operatorHand.pick("Porty.list", row)));
    ASSERT_TRUE(done(operatorHand.press("Porty.fix")));
    EXPECT_EQ(fs::read_symlink(dir_ / "com12"), dir_ / "by-id" / kConverter);
    const int fixed = rowOf(kConverter);
    ASSERT_GE(fixed, 0);
    EXPECT_EQ(rows()[static_cast<size_t>(fixed)].rfind("COM12   " + pty, 0), 0u);

    // Picked: the main panel shows 12 and opens it; the unit answers there.
    ASSERT_TRUE(done(operatorHand.pick("Porty.list", fixed)));
    ASSERT_TRUE(done(operatorHand.press("Porty.pick")));
    EXPECT_FALSE(runtime().isPanelVisible(portsPanel));
    EXPECT_TRUE(until([&] { return value(kMainPort) == 12 && showsUnit("Slup 12"); }));
}

TEST_F(PortsPanelOnSim, ANetworkPortIsAddedAndItsEntryRemoved) {
    startProgram(97, 5);
    ASSERT_TRUE(done(operatorHand.press("Wrakl_v01.ports")));
    ASSERT_TRUE(done(operatorHand.setValue("Porty.number", 140)));
    ASSERT_TRUE(done(operatorHand.setText("Porty.address", "rfc2217://10.0.0.7:4001")));
    ASSERT_TRUE(done(operatorHand.press("Porty.addNetwork")));
    EXPECT_EQ(fs::read_symlink(dir_ / "com140"), "rfc2217://10.0.0.7:4001");
    const int row = rowOf("rfc2217://10.0.0.7:4001");
    ASSERT_GE(row, 0);
    EXPECT_EQ(rows()[static_cast<size_t>(row)], "COM140  rfc2217://10.0.0.7:4001");

    // An address without a port is refused.
    ASSERT_TRUE(done(operatorHand.setText("Porty.address", "rfc2217://10.0.0.7")));
    ASSERT_TRUE(done(operatorHand.press("Porty.addNetwork")));
    EXPECT_TRUE(until([&] { return shown("Porty", "Nie można dodać portu sieciowego"); }));

    // Removed after the operator confirms.
    operatorHand.queueAnswer({true, {}});
    ASSERT_TRUE(done(operatorHand.pick("Porty.list", row)));
    ASSERT_TRUE(done(operatorHand.press("Porty.remove")));
    EXPECT_TRUE(until([&] { return !fs::exists(fs::symlink_status(dir_ / "com140")); }));
    EXPECT_LT(rowOf("rfc2217://10.0.0.7:4001"), 0);
}

// In English too, a number that already has an entry is asked about (the
// reason comes in the operator's language, so the entry itself is looked at);
// refused, the entry stays. The popups are kept as asked: the title as its
// Polish id, the text as composed.
TEST_F(PortsPanelOnSim, InEnglishANumberWithAnEntryIsAskedAboutBeforeItIsReplaced) {
    setLanguage(Language::English);
    struct BackToPolish {
        ~BackToPolish() { setLanguage(Language::Polish); }
    } backToPolish;
    std::ofstream(dir_ / "converter") << "";
    fs::create_symlink(dir_ / "converter", dir_ / "by-id" / kConverter);
    fs::create_symlink("/dev/null", dir_ / "com12");
    startProgram(97, 5);
    ASSERT_TRUE(done(operatorHand.press("Wrakl_v01.ports")));
    ASSERT_TRUE(done(operatorHand.setValue("Porty.number", 12)));
    const int row = rowOf(kConverter);
    ASSERT_GE(row, 0);
    ASSERT_TRUE(done(operatorHand.pick("Porty.list", row)));

    // Refused: the entry stays, and the operator is told why.
    operatorHand.queueAnswer({false, {}});
    ASSERT_TRUE(done(operatorHand.press("Porty.fix")));
    EXPECT_TRUE(until([&] {
        return shown("Porty",
                     "Port COM12 already has an entry in the port directory.\nReplace it?");
    }));
    EXPECT_TRUE(
        until([&] { return shown("Porty", "Cannot assign the number: com12 already exists"); }));
    EXPECT_EQ(fs::read_symlink(dir_ / "com12"), "/dev/null");
}

}  // namespace
