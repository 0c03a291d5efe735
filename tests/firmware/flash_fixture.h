#pragma once
// The firmware update and the flash checks as an operator runs them: the program
// with the headless frontend against a simulated unit, HEX files written into a
// folder of the test's own.

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/flags.h"
#include "firmware/FlashReProg.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/intel_hex.h"

namespace wirak::test {

inline constexpr uint32_t kFlashBase = 0xC00000;
inline constexpr auto kVeryLong = std::chrono::seconds(240);

// The texts the operator reads at the end.
inline const std::string kProgrammedText =
    "Programowanie pamięci FLASH Wiraka\nzostało wykonane prawidłowo.\n";
inline const std::string kNotProgrammedText =
    "Programowanie pamięci FLASH Wiraka\nzostało wykonane nieprawidłowo !!!\nWirak jest uskodzony "
    "!!!\n";

class FlashOnSim : public ShellOnSim {
  protected:
    void SetUp() override {
        ShellOnSim::SetUp();
        char pattern[] = "/tmp/wirak-hex-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        files_ = pattern;
    }
    void TearDown() override {
        ShellOnSim::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(files_, ignored);
    }

    // One unit, number 5, on port 5, shown on the main panel; `more` sets the
    // simulator's other options.
    void connect(sim::LineKind line = sim::LineKind::rs485,
                 const std::function<void(sim::Options&)>& more = {}) {
        sim::Options o = units({{.number = 5, .variant = 4, .name = "Slup 7"}});
        o.line = line;
        if (more) more(o);
        startSim(o);
        startProgram(5, 5);
        ASSERT_TRUE(until([&] { return showsUnit("Slup 7"); }));
        flashBefore = sim->flash(0);
    }

    std::string hexFile(uint32_t start, const std::vector<uint8_t>& image,
                        const std::string& name = "firmware.h86") {
        const std::string path = files_ + "/" + name;
        writeTextFile(path, hexFileOf(start, image));
        return path;
    }

    // The operator presses a button and chooses the file in its dialog; the
    // number of the press, for finished().
    long long pressWithFile(const char* button, const std::string& path) {
        operatorHand.queueAnswer({true, path});
        return press(button);
    }
    // The same, with `meanwhile` done while the file dialog is open: the operator's
    // events then wait for the callback.
    long long pressWithFile(const char* button, const std::string& path,
                            const std::function<void()>& meanwhile) {
        const long long event = press(button);
        PopupRequest request;
        EXPECT_TRUE(operatorHand.waitForPopup(kLong, &request));
        EXPECT_EQ(request.kind, PopupKind::FileSelect);
        // Only the unit's program files, in either form, are offered.
        EXPECT_EQ(describePopup(request),
                  "popup file open " + quoteText(request.title) +
                      " name=\"*.h86\" filter=\"*.h86; *.hex\" folder=\"\"");
        EXPECT_TRUE(request.file.restrictToFilter);
        EXPECT_EQ(request.file.button, FileDialogButton::Load);
        meanwhile();
        operatorHand.answer({true, path});
        return event;
    }
    long long press(const char* button) {
        const long long event = operatorHand.press(button);
        EXPECT_GT(event, 0) << button;
        return event;
    }
    // The button's callback has returned.
    bool finished(long long event, std::chrono::milliseconds timeout = kVeryLong) {
        return runtime().waitForEvent(event, timeout);
    }

    // Waits for the next Retry/Cancel question and answers it; its text, or ""
    // when none came.
    std::string answerQuestion(bool retry, std::chrono::milliseconds timeout = kVeryLong) {
        PopupRequest request;
        if (!operatorHand.waitForPopup(timeout, &request)) return "";
        EXPECT_EQ(request.kind, PopupKind::RetryCancel) << request.text;
        operatorHand.answer({retry, ""});
        return request.text;
    }
    // How many boxes with this title and exactly this text were shown.
    int shownCount(const std::string& title, const std::string& text) {
        int n = 0;
        for (const auto& p : operatorHand.popups())
            n += p.request.title == title && p.request.text == text;
        return n;
    }
    int questionsAsked() {
        int n = 0;
        for (const auto& p : operatorHand.popups()) n += p.request.kind == PopupKind::RetryCancel;
        return n;
    }

    // The addresses of the page writes (0x65) or compares (0x66) received, in order.
    std::vector<uint32_t> pageAddresses(uint8_t code = 0x65) {
        std::vector<std::vector<uint8_t>> payloads;
        received(code, &payloads);
        std::vector<uint32_t> out;
        for (const auto& p : payloads)
            if (p.size() >= 4) out.push_back(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
        return out;
    }
    size_t writesOf(uint32_t address) {
        auto a = pageAddresses();
        return static_cast<size_t>(std::count(a.begin(), a.end(), address));
    }

    // The unit's flash from `address`, `length` bytes.
    std::vector<uint8_t> flashAt(uint32_t address, size_t length) {
        const std::vector<uint8_t> all = sim->flash(0);
        const size_t at = address - kFlashBase;
        return {all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(at + length)};
    }
    std::vector<uint8_t> before(uint32_t address, size_t length) {
        const size_t at = address - kFlashBase;
        return {flashBefore.begin() + static_cast<long>(at),
                flashBefore.begin() + static_cast<long>(at + length)};
    }
    // The flash holds the image at `start`, the zero bytes that fill its last page,
    // and what it held before everywhere else (the loader's window included).
    ::testing::AssertionResult holdsExactly(uint32_t start, const std::vector<uint8_t>& image) {
        std::vector<uint8_t> expected = flashBefore;
        const size_t at = start - kFlashBase;
        const size_t padded = (image.size() + 127) / 128 * 128;
        for (size_t i = 0; i < padded; ++i) {
            const size_t where = at + i;
            const uint32_t address = kFlashBase + static_cast<uint32_t>(where);
            if (address >= kLoaderWindowStart && address < kLoaderWindowEnd) continue;
            expected[where] = i < image.size() ? image[i] : 0;
        }
        const std::vector<uint8_t> actual = sim->flash(0);
        for (size_t i = 0; i < actual.size(); ++i)
            if (actual[i] != expected[i])
                return ::testing::AssertionFailure()
                       << "first difference at " << std::hex << kFlashBase + i;
        return ::testing::AssertionSuccess();
    }
    bool inLoader() {
        return sim->withUnit(0, [](sim::UnitState& u) { return u.loader.inLoader; });
    }

    // The test's own folder for files.
    const std::string& files() const { return files_; }

    std::vector<uint8_t> flashBefore;

  private:
    std::string files_;
};

}  // namespace wirak::test
