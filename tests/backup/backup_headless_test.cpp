// "Kopia zapasowa..." in the headless program against a simulated unit: the
// report at the end is a question the script answers; "Tak" prints the report
// as the headless frontend prints every text printout, "Nie" prints nothing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "runtime/headless_frontend.h"
#include "tests/shell/shell_fixture.h"

using namespace wirak;
using namespace wirak::test;

namespace {

class HeadlessBackup : public ShellOnSim {
  protected:
    // In the test's own folder, which goes with it.
    static std::string folder() { return std::string(std::getenv("WIRAK_PORT_DIR")) + "/kopie"; }
    // One backup into `folder`; the report's question answered `print`.
    // Returns the question as asked.
    PopupRequest backUp(const std::string& folder, bool print) {
        std::filesystem::create_directories(folder);
        operatorHand.press("Wrakl_v01.backup");
        PopupRequest asked;
        EXPECT_TRUE(operatorHand.waitForPopup(kLong, &asked));
        EXPECT_EQ(asked.kind, PopupKind::FileSelect);
        operatorHand.answer({true, folder});
        EXPECT_TRUE(until(
            [&] {
                return operatorHand.waitForPopup(std::chrono::milliseconds(50), &asked) &&
                       asked.kind == PopupKind::YesNo;
            },
            std::chrono::seconds(120)));
        operatorHand.answer({print, {}});
        return asked;
    }
};

}  // namespace

TEST_F(HeadlessBackup, TheReportIsAQuestionAndTakPrintsIt) {
    startSim(units({{.number = 5, .variant = 4, .name = "ALFA"}}));
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return showsUnit("ALFA"); }));

    const PopupRequest first = backUp(folder(), true);
    EXPECT_EQ(first.title, "Kopia zapasowa");
    EXPECT_NE(first.text.find("Wirak nr 5 ALFA: zapisany\n  pierwsza kopia\n"), std::string::npos)
        << first.text;
    EXPECT_NE(first.text.find("\n\nDrukować raport?"), std::string::npos) << first.text;
    ASSERT_TRUE(until([&] { return operatorHand.printouts().size() == 1; }));
    const PrintRecord printed = operatorHand.printouts()[0];
    EXPECT_FALSE(printed.panel);
    EXPECT_EQ(printed.title, "Kopia zapasowa");
    EXPECT_NE(printed.text.find("Wirak nr 5 ALFA: zapisany\n  pierwsza kopia\n  5_ALFA/"),
              std::string::npos)
        << printed.text;

    // "Nie": the second report, now set against the first backup, is not printed.
    const PopupRequest second = backUp(folder(), false);
    EXPECT_NE(second.text.find("bez zmian od ostatniej kopii"), std::string::npos) << second.text;
    ASSERT_TRUE(until([] { return runtime().progressDialogs().empty(); }));
    EXPECT_EQ(operatorHand.printouts().size(), 1u);
}
