#include "platform/port_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace wirak;
namespace fs = std::filesystem;

TEST(PortDirectory, WindowsDeviceNameRule) {
    struct Case {
        int port;
        const char* name;
    } cases[] = {{1, "COM1"},           {5, "COM5"},          {9, "COM9"},
                 {10, "\\\\.\\COM10"},  {12, "\\\\.\\COM12"}, {99, "\\\\.\\COM99"},
                 {123, "\\\\.\\COM123"}};
    for (const auto& c : cases) EXPECT_EQ(windowsDeviceName(c.port), c.name) << c.port;
}

TEST(PortDirectory, EntryWinsOverDefaultsWhichFollowTheThreeRanges) {
    fs::path dir = fs::temp_directory_path() / ("wirak-portdir-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::setenv("WIRAK_PORT_DIR", dir.c_str(), 1);

    EXPECT_EQ(portDevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(portDevicePath(32), "/dev/ttyS31");
    EXPECT_EQ(portDevicePath(33), "/dev/ttyUSB0");
    EXPECT_EQ(portDevicePath(65), "/dev/ttyACM0");
    EXPECT_EQ(portDevicePath(96), "/dev/ttyACM31");
    EXPECT_EQ(portDevicePath(97), "");

    fs::create_symlink("/dev/null", dir / "com5");
    fs::create_symlink("/dev/null", dir / "com200");
    EXPECT_EQ(portDevicePath(5), (dir / "com5").string());
    EXPECT_EQ(portDevicePath(200), (dir / "com200").string());
    fs::remove_all(dir);
}
