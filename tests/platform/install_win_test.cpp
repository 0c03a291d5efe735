// The installation's files on Windows: the preferences under %APPDATA%\wirak,
// the support log under %LOCALAPPDATA%\wirak with its rotation over older
// files, and the ports panel's list from the system's COM devices and ports.ini.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "platform/port_directory.h"
#include "platform/port_list.h"
#include "platform/preferences.h"
#include "platform/support_log.h"
#include "platform/xdg_dirs.h"

using namespace wirak;
namespace fs = std::filesystem;

namespace {

class InstallWin : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("wirak-install-" + std::to_string(GetCurrentProcessId()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The profile's folders do not exist yet, as on a first run.
        SetEnvironmentVariableW(L"APPDATA", (dir_ / "Roaming").wstring().c_str());
        SetEnvironmentVariableW(L"LOCALAPPDATA", (dir_ / "Local").wstring().c_str());
        SetEnvironmentVariableW(L"WIRAK_PORT_DIR", (dir_ / "Roaming" / "wirak").wstring().c_str());
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"WIRAK_PORT_DIR", nullptr);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string at(const std::string& relative) const { return dir_.string() + "\\" + relative; }
    static std::string contents(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path dir_;
};

TEST_F(InstallWin, ThePreferencesRoamAndComeBackInTheNextRunInFoldersMadeForThem) {
    EXPECT_EQ(preferencesFilePath(), at("Roaming\\wirak\\wirak.conf"));
    EXPECT_EQ(supportLogDirectory(), at("Local\\wirak"));
    EXPECT_EQ(parentFolder(preferencesFilePath()), at("Roaming\\wirak"));
    {
        Preferences run;
        EXPECT_FALSE(run.load(preferencesFilePath(), false));  // none yet
        run.setNumber(kPrefPort, 7);
        run.setLanguage("en");
    }
    ASSERT_TRUE(fs::exists(dir_ / "Roaming" / "wirak" / "wirak.conf"));
    Preferences next;
    ASSERT_TRUE(next.load(preferencesFilePath(), false));
    EXPECT_EQ(next.number(kPrefPort, 0), 7);
    EXPECT_EQ(next.language(), "en");
    const std::string scratch = scratchDirectory();
    EXPECT_TRUE(isDirectory(scratch)) << scratch;
    EXPECT_NE(scratch.find("wirak"), std::string::npos);
}

TEST_F(InstallWin, TheSupportLogRotatesOverItsOlderFilesAndStampsEachLine) {
    SupportLog log;
    ASSERT_TRUE(log.open(supportLogDirectory(), 1000, 3));
    // 60 lines of about 100 bytes: six files' worth, of which three stay; each
    // rotation after the first renames over a file that is there.
    for (int i = 0; i < 60; ++i)
        log.write("line " + std::to_string(i) + " " + std::string(70, 'x'));
    log.close();
    const fs::path folder = dir_ / "Local" / "wirak";
    EXPECT_TRUE(fs::exists(folder / "wirak.log.1"));
    EXPECT_TRUE(fs::exists(folder / "wirak.log.2"));
    EXPECT_FALSE(fs::exists(folder / "wirak.log.3"));
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_LE(fs::file_size(entry.path()), 1000u) << entry.path();
    const std::string newest = contents(folder / "wirak.log");
    EXPECT_NE(newest.find("line 59 "), std::string::npos) << newest;
    const std::string older = contents(folder / "wirak.log.2");
    EXPECT_EQ(older.find("line 59 "), std::string::npos);
    EXPECT_EQ(contents(folder / "wirak.log.1").find("line 0 "), std::string::npos);
    static const std::regex stamped(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} line \d+ x+\n)");
    EXPECT_TRUE(std::regex_search(newest, stamped)) << newest;
}

TEST_F(InstallWin, ThePortListHasTheComDevicesAndTheNetworkPortsOfPortsIni) {
    std::string error;
    ASSERT_TRUE(addNetworkPort(101, "rfc2217://10.0.0.5:4001", &error)) << error;
    // Another program's lines stay as they are.
    {
        std::ofstream ini(dir_ / "Roaming" / "wirak" / "ports.ini", std::ios::app);
        ini << "; the laptop's ports\r\n";
    }
    ASSERT_TRUE(addNetworkPort(102, "rfc2217://[::1]:2217", &error)) << error;
    EXPECT_FALSE(addNetworkPort(101, "rfc2217://other:1", &error));
    EXPECT_EQ(error, "com101 już istnieje");
    EXPECT_FALSE(addNetworkPort(103, "rfc2217://no-port", &error));
    EXPECT_EQ(error, "adres rfc2217://komputer:port");
    EXPECT_TRUE(portEntryExists(101));
    EXPECT_EQ(portNetworkAddress(102), "rfc2217://[::1]:2217");

    int network = 0;
    for (const ListedPort& p : listPorts()) {
        if (p.network) {
            ++network;
            EXPECT_TRUE(p.number == 101 || p.number == 102) << p.number;
            EXPECT_NE(p.entry.find("ports.ini"), std::string::npos);
        } else {
            EXPECT_EQ(p.device, windowsDeviceName(p.number));  // the system's own COM device
        }
    }
    EXPECT_EQ(network, 2);
    EXPECT_EQ(freePortNumber(101), 103);

    ASSERT_TRUE(removePortEntry(101, &error)) << error;
    EXPECT_FALSE(portEntryExists(101));
    EXPECT_TRUE(portEntryExists(102));
    const std::string ini = contents(dir_ / "Roaming" / "wirak" / "ports.ini");
    EXPECT_NE(ini.find("; the laptop's ports"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("com101"), std::string::npos) << ini;
    EXPECT_FALSE(fixPortNumber(5, "usb-FTDI", false, &error));  // the system fixes COM numbers
}

}  // namespace
