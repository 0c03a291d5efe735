// The link of the Windows build on a COM port that Wine maps to the simulator's
// pseudo-terminal (sim_on_com.sh): the port's own calls, no fake port below.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "link/ERROR.h"
#include "link/INIT.h"
#include "link/READER.h"
#include "link/RS_Radio.h"
#include "link/WRITER.h"

using namespace wirak;

namespace {

// The COM port the fixture put the simulator behind.
int simPort() {
    const char* n = std::getenv("WIRAK_SIM_COM");
    return n ? std::atoi(n) : 0;
}

std::wstring deviceOf(int port) {
    return L"\\\\.\\COM" + std::to_wstring(port);
}

class ComPort : public ::testing::Test {
  protected:
    void SetUp() override {
        port_ = simPort();
        ASSERT_GT(port_, 0) << "WIRAK_SIM_COM names no port: run the Windows tests with ctest";
        setErrorMessageSink(
            [this](const std::string&, const std::string& text) { reports_.push_back(text); });
    }
    void TearDown() override {
        if (ttyInfo.connected) (void)CloseCommPort();
        setErrorMessageSink(nullptr);
    }

    // One request as an execution thread sends it; true when its answer came.
    static bool exchange(uint8_t code, uint8_t* image) {
        const size_t n = assembleRequestFrame(code, image);
        resetReceiver();
        WriteAllowed = 1;
        if (!WriterAddNewNodeTimeout(WriteRequestKind::Block, static_cast<uint32_t>(n), image, 5))
            return false;
        const bool answered = GoodFrameEvent.wait(30000);
        const bool sameCode = responseCode() == code;
        ASC1_odebrano_ramke = 0;
        return answered && sameCode;
    }

    int port_ = 0;
    std::vector<std::string> reports_;
};

TEST_F(ComPort, RequestsGetTheirAnswersAndThePortHasNoModemLines) {
    ASSERT_TRUE(OpenCommPort(port_));
    // Wine's COM port on a pseudo-terminal refuses EscapeCommFunction: a virtual
    // port, whose RTS switches are only recorded (set at the open).
    EXPECT_TRUE(ttyInfo.isVirtual);
    ASSERT_FALSE(lineTimeline().empty());
    EXPECT_TRUE(lineTimeline().back().rts);
    adres_urzadzenia = 5;

    // Each request has an image of its own: the writer reads it while it sends.
    // The status answer is shorter than one read, the settings answer several
    // reads long: both come whole.
    const uint8_t codes[] = {0x0E, 0x01, 0x0E, 0x01, 0x0E};
    uint8_t images[std::size(codes)][kFrameImageSize];
    for (size_t i = 0; i < std::size(codes); ++i) {
        SCOPED_TRACE(static_cast<int>(codes[i]));
        EXPECT_TRUE(exchange(codes[i], images[i]));
        if (codes[i] == 0x01) {
            EXPECT_GT(responsePayloadLength(), 32u);
        }
    }
    EXPECT_TRUE(CloseCommPort());
    EXPECT_TRUE(reports_.empty()) << reports_.front();
}

// This program again, run as a second copy: only the case below, told what to expect.
int runSecondCopy(const char* expectation) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) +
                        L"\" --gtest_filter=ComPort.ASecondCopyOpensThePortOnlyWhenItIsFree";
    SetEnvironmentVariableA("WIRAK_SECOND_COPY_EXPECTS", expectation);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        nullptr, &startup, &process);
    SetEnvironmentVariableA("WIRAK_SECOND_COPY_EXPECTS", nullptr);
    if (!started) return -1;
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

// Run alone, and as the second copy of the case below, told whether the port is held.
TEST_F(ComPort, ASecondCopyOpensThePortOnlyWhenItIsFree) {
    const char* expects = std::getenv("WIRAK_SECOND_COPY_EXPECTS");
    if (expects && std::string(expects) == "busy") {
        EXPECT_FALSE(OpenCommPort(port_));
        EXPECT_EQ(instanceNumber(), 1);  // the first copy holds the names of instance 0
        ASSERT_FALSE(reports_.empty());
        EXPECT_NE(reports_.front().find("Komputer nie posiada portu szeregowego"),
                  std::string::npos);
        return;
    }
    ASSERT_TRUE(OpenCommPort(port_));
    EXPECT_EQ(instanceNumber(), 0);
    EXPECT_TRUE(CloseCommPort());
}

TEST_F(ComPort, AnOpenPortIsRefusedToAnotherCopyAndFreeAgainAfterTheClose) {
    ASSERT_TRUE(OpenCommPort(port_));
    EXPECT_EQ(runSecondCopy("busy"), 0);
    ASSERT_TRUE(CloseCommPort());
    EXPECT_EQ(runSecondCopy("free"), 0);
}

// The port's own speed (as another program left it) is back after the close.
TEST_F(ComPort, TheSettingsThePortHadArePutBackAtTheClose) {
    auto speed = [&](DWORD set) {
        HANDLE h = CreateFileW(deviceOf(port_).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        EXPECT_TRUE(GetCommState(h, &dcb));
        if (set != 0) {
            dcb.BaudRate = set;
            EXPECT_TRUE(SetCommState(h, &dcb));
        }
        CloseHandle(h);
        return dcb.BaudRate;
    };
    speed(9600);
    ASSERT_EQ(speed(0), 9600u);
    ASSERT_TRUE(OpenCommPort(port_));
    ASSERT_TRUE(CloseCommPort());
    EXPECT_EQ(speed(0), 9600u);
    speed(19200);
}

TEST_F(ComPort, APortThisMachineHasNotIsRefusedWithItsMessage) {
    EXPECT_FALSE(OpenCommPort(port_ + 40));
    ASSERT_FALSE(reports_.empty());
    EXPECT_NE(reports_.front().find(
                  "Komputer nie posiada portu szeregowego o ponanym numerze. Zmien port na inny!"),
              std::string::npos)
        << reports_.front();
    EXPECT_FALSE(ttyInfo.connected);
}

}  // namespace
