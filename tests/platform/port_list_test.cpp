#include "platform/port_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/port_directory.h"

using namespace wirak;
namespace fs = std::filesystem;

namespace {

// A port directory and a by-id folder of the test's own, with pseudo-terminals
// standing in for two USB converters.
class PortList : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("wirak-ports-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "ports");
        fs::create_directories(root_ / "by-id");
        ::setenv("WIRAK_PORT_DIR", (root_ / "ports").c_str(), 1);
        ::setenv("WIRAK_BY_ID_DIR", (root_ / "by-id").c_str(), 1);
        for (std::string* device : {&ftdi_, &prolific_}) {
            const int m = ::posix_openpt(O_RDWR | O_NOCTTY);
            ASSERT_GE(m, 0);
            ASSERT_EQ(::grantpt(m), 0);
            ASSERT_EQ(::unlockpt(m), 0);
            masters_.push_back(m);
            *device = fs::canonical(::ptsname(m)).string();
        }
        fs::create_symlink(ftdi_, root_ / "by-id" / kFtdi);
        fs::create_symlink(prolific_, root_ / "by-id" / kProlific);
        // The operator's entries: the Prolific converter as port 5 (through its
        // device, not its stable name), two network ports, a link left behind.
        fs::create_symlink(prolific_, root_ / "ports" / "com5");
        fs::create_symlink("rfc2217://10.0.0.7:4001", root_ / "ports" / "com100");
        std::ofstream(root_ / "ports" / "com101") << "rfc2217://serwer:4002\n";
        fs::create_symlink(root_ / "unplugged", root_ / "ports" / "com9");
        std::ofstream(root_ / "ports" / "notes.txt") << "not an entry";
    }
    void TearDown() override {
        for (int m : masters_) ::close(m);
        fs::remove_all(root_);
    }

    static const ListedPort* find(const std::vector<ListedPort>& ports, const std::string& device) {
        auto it = std::find_if(ports.begin(), ports.end(),
                               [&](const ListedPort& p) { return p.device == device; });
        return it == ports.end() ? nullptr : &*it;
    }

    static constexpr const char* kFtdi = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    static constexpr const char* kProlific = "usb-Prolific_Technology_Inc._USB-Serial-if00-port0";
    fs::path root_;
    std::string ftdi_, prolific_;
    std::vector<int> masters_;
};

TEST_F(PortList, ListsTheEntriesWithTheirTargetsAndTheDevicesWithTheirStableNames) {
    const std::vector<ListedPort> ports = listPorts();

    const ListedPort* five = find(ports, prolific_);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->number, 5);
    EXPECT_EQ(five->entry, (root_ / "ports" / "com5").string());
    EXPECT_EQ(five->byId, kProlific);  // found through the device the entry leads to

    // A converter no entry names: listed, with no number to open it by yet.
    const ListedPort* ftdi = find(ports, ftdi_);
    ASSERT_NE(ftdi, nullptr);
    EXPECT_EQ(ftdi->number, 0);
    EXPECT_EQ(ftdi->byId, kFtdi);

    for (const auto& [number, address] :
         {std::pair{100, "rfc2217://10.0.0.7:4001"}, std::pair{101, "rfc2217://serwer:4002"}}) {
        const ListedPort* net = find(ports, address);
        ASSERT_NE(net, nullptr) << address;
        EXPECT_TRUE(net->network);
        EXPECT_EQ(net->number, number);
    }
    // The link left behind by an unplugged converter is shown, so that it can be removed.
    const ListedPort* left = find(ports, (root_ / "unplugged").string());
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->number, 9);

    // By number; those without one last.
    EXPECT_EQ(ports.back().device, ftdi_);
    for (size_t i = 1; i < ports.size(); ++i) {
        if (ports[i].number != 0) {
            EXPECT_LT(ports[i - 1].number, ports[i].number);
        }
    }
}

TEST_F(PortList, AConverterGetsAFixedNumberByItsStableNameAndEntriesComeAndGo) {
    std::string error;
    ASSERT_TRUE(fixPortNumber(12, kFtdi, false, &error)) << error;
    EXPECT_EQ(fs::read_symlink(root_ / "ports" / "com12"), root_ / "by-id" / kFtdi);
    EXPECT_EQ(portDevicePath(12), (root_ / "ports" / "com12").string());
    const std::vector<ListedPort> ports = listPorts();
    const ListedPort* ftdi = find(ports, ftdi_);
    ASSERT_NE(ftdi, nullptr);
    EXPECT_EQ(ftdi->number, 12);

    // A number in use is not taken over unless the operator says so.
    EXPECT_FALSE(fixPortNumber(5, kFtdi, false, &error));
    EXPECT_EQ(error, "com5 już istnieje");
    EXPECT_EQ(fs::read_symlink(root_ / "ports" / "com5"), prolific_);
    ASSERT_TRUE(fixPortNumber(5, kFtdi, true, &error)) << error;
    EXPECT_EQ(fs::read_symlink(root_ / "ports" / "com5"), root_ / "by-id" / kFtdi);
    EXPECT_FALSE(fixPortNumber(6, "usb-not-plugged-in", false, &error));
    EXPECT_FALSE(fixPortNumber(6, "../ports/com5", false, &error));

    // A network port and its removal.
    EXPECT_EQ(freePortNumber(100), 102);
    ASSERT_TRUE(addNetworkPort(102, "rfc2217://10.0.0.8:4001", &error)) << error;
    EXPECT_EQ(portNetworkAddress(102), "rfc2217://10.0.0.8:4001");
    for (const char* bad :
         {"10.0.0.8:4001", "rfc2217://10.0.0.8", "rfc2217://:4001", "rfc2217://h:"})
        EXPECT_FALSE(addNetworkPort(103, bad, &error)) << bad;
    ASSERT_TRUE(removePortEntry(102, &error)) << error;
    EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "ports" / "com102")));
    EXPECT_EQ(find(listPorts(), "rfc2217://10.0.0.8:4001"), nullptr);
    EXPECT_FALSE(removePortEntry(102, &error));
}

}  // namespace
