// The conflict dialog's number field: what it accepts, and what a refused
// entry becomes.

#include <gtest/gtest.h>

#include "search/address_conflict.h"

using namespace wirak;

TEST(ConflictEntry, ADigitAndUpToTwoMoreAreAcceptedAnythingElseIsCorrected) {
    const std::string notANumber = "Podany tekst nie jest liczbą !";
    struct Case {
        const char* text;
        bool refused;
        const char* corrected;
        std::string message;
    } cases[] = {
        {"7", false, "", ""},
        {"12", false, "", ""},
        {"255", false, "", ""},
        {"300", false, "", ""},  // a number: the range is checked by the removal
        {"007", false, "", ""},
        {"12a", true, "12", notANumber},
        {"1a2", true, "1", notANumber},
        {"a7", true, "1", notANumber},
        {" 5", true, "1", notANumber},
        {"-1", true, "1", notANumber},
        {"", true, "1", "Nie podałeś numeru Wiraka !"},
    };
    for (const Case& c : cases) {
        const ConflictEntryCheck check = checkConflictEntry(c.text);
        EXPECT_EQ(check.refused, c.refused) << c.text;
        EXPECT_EQ(check.corrected, c.corrected) << c.text;
        EXPECT_EQ(check.message, c.message) << c.text;
    }
}
