// The question before every write that changes the unit ("Zapis do Wiraka"),
// against a simulated unit that answers 150 ms late: "Nie" sends nothing, "Tak"
// sends what the question listed; the list set against what the unit last
// reported (a unit that keeps its own ranges, a settings file, a variant-2 unit,
// English); the question turned off; the box after a write the unit kept otherwise.

#include <cstring>
#include <functional>

#include "contract/write_question.h"
#include "dnp3/obsluga_CVI_DNP3.h"
#include "engine/codes.h"
#include "platform/i18n.h"
#include "platform/preferences.h"
#include "settings/service_settings.h"
#include "tests/settings/nst_file.h"
#include "tests/shell/shell_fixture.h"

using namespace wirak;
using namespace wirak::test;

namespace {

constexpr const char* kTitle = "Zapis do Wiraka";

float f32At(const std::vector<uint8_t>& payload, size_t offset) {
    float v;
    std::memcpy(&v, payload.data() + offset, 4);
    return v;
}

// Offsets in the 58-byte protection write.
constexpr size_t kOvercurrentOffset = 4;
constexpr size_t kSwitchStateOffset = 37;

class WriteQuestionOnSim : public ShellOnSim {
  protected:
    void connect(int variant = 4) {
        answerWriteQuestions(false);
        sim::Options o = units({{.number = 5, .variant = variant, .name = "SLUP-7"}});
        o.turnaround = std::chrono::milliseconds(150);
        startSim(o);
        startProgram(5, 5);
        ASSERT_TRUE(until([&] { return showsUnit("SLUP-7"); }));
    }
    bool operate(long long event) { return event > 0 && runtime().waitForEvent(event, kLong); }

    // Presses the button and waits for the question; its text, or "" when none came.
    std::string pressForQuestion(const std::string& button, long long* event) {
        *event = operatorHand.press(button);
        PopupRequest request;
        if (!operatorHand.waitForPopup(kLong, &request)) return {};
        if (request.kind != PopupKind::YesNo || request.title != kTitle) return {};
        return request.text;
    }
    // Answers the question and waits for the button's callback to end.
    void answer(bool yes, long long event) {
        ASSERT_TRUE(operatorHand.answer({yes, {}}));
        ASSERT_TRUE(runtime().waitForEvent(event, kLong));
    }
    // Two more status requests have reached the unit: whatever the callback
    // queued before them has had its turn on the line.
    void lineHasMovedOn() {
        const size_t polls = received(kCmdStatus);
        ASSERT_TRUE(until([&] { return received(kCmdStatus) >= polls + 2; }));
    }
    void openService() {
        ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.service")));
        ASSERT_TRUE(until([&] {
            return received(kCmdReadService) > 0 &&
                   !runtime().isDimmed(servicePanel, kServiceWrite);
        }));
    }
    std::vector<uint8_t> lastPayload(uint8_t code) {
        std::vector<std::vector<uint8_t>> payloads;
        received(code, &payloads);
        return payloads.empty() ? std::vector<uint8_t>{} : payloads.back();
    }
};

struct WriteCase {
    const char* name;
    uint8_t code;
    std::function<void()> prepare;
    const char* button;
    const char* line;  // a line the question must hold
};

}  // namespace

TEST_F(WriteQuestionOnSim, EveryWriteAsksFirstNieSendsNothingAndTakSendsIt) {
    connect();
    auto set = [this](const char* control, double v) {
        return [=, this] {
            const long long event = operatorHand.setValue(control, v);
            ASSERT_TRUE(operate(event)) << control;
        };
    };
    const WriteCase cases[] = {
        {"bank 1", kCmdWriteSettings, set("Wrakl_v01.overcurrent", 250), "Wrakl_v01.writeBank1",
         "Prąd I> : 120.0 A → 250.0 A"},
        {"bank 2", kCmdWriteSettings, set("Wrakl_v01.overcurrent", 260), "Wrakl_v01.writeBank2",
         "Prąd I> : 260.0 A"},
        {"clock", kCmdSetClock, [] {}, "Wrakl_v01.setClock", "Data i czas jednostki : "},
        {"service", kCmdWriteService,
         [this] {
             openService();
             ASSERT_TRUE(operate(operatorHand.setValue("Serwis.blockCurrent", 500)));
         },
         "Serwis.write", "Prąd Iblok : 600.0 A → 500.0 A"},
        {"RS485 orders", kCmdRs485Test,
         [this] { ASSERT_TRUE(operate(operatorHand.press("Serwis.rs485Bank2"))); },
         "Serwis.rs485Send", "Rozkazy RS485 : Bank 2"},
        {"DNP3", kCmdWriteDnp3,
         [this] {
             ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.dnp3")));
             ASSERT_TRUE(operate(operatorHand.press("DNP3.read")));
             ASSERT_TRUE(until([&] { return received(kCmdReadDnp3) == 1; }));
             ASSERT_TRUE(until([&] { return runtime().getInt(dnp3Panel, kDnpWord1) == 5; }));
             // The unit answers later than the record's own reply wait: the read
             // may go twice, and its second answer comes after the first.
             lineHasMovedOn();
             ASSERT_TRUE(operate(operatorHand.setValue("DNP3.word1", 7)));
         },
         "DNP3.write", "Słowo 1 : 5 → 7"},
        // Last: from here on the unit reports itself by its new name.
        {"name", kCmdWriteName,
         [this] { ASSERT_TRUE(operate(operatorHand.setText("Wrakl_v01.name", "SLUP-8"))); },
         "Wrakl_v01.writeName", "Nazwa zabezpieczenia : SLUP-7 → SLUP-8"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        const size_t before = received(c.code);
        long long event = 0;
        std::string text = pressForQuestion(c.button, &event);
        EXPECT_TRUE(text.starts_with("Zapisać do jednostki 5 (SLUP-7)?\n")) << text;
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        answer(false, event);
        lineHasMovedOn();
        EXPECT_EQ(received(c.code), before) << "Nie sends nothing";

        text = pressForQuestion(c.button, &event);
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        answer(true, event);
        EXPECT_TRUE(until([&] { return received(c.code) == before + 1; }));
        // The answer has come and given the controls back.
        lineHasMovedOn();
        ASSERT_TRUE(until([&] { return !dimmed(kMainEarthCurrent); }));
    }
}

TEST_F(WriteQuestionOnSim, TheBankWriteListsWhatGoesOutThoughNobodyTouchedIt) {
    connect();
    ASSERT_TRUE(operate(operatorHand.setValue("Wrakl_v01.overcurrent", 250)));
    long long event = 0;
    const std::string text = pressForQuestion("Wrakl_v01.writeBank1", &event);
    // Exactly the two values that change: the one typed and the switch-state time
    // that goes out at the write's resolution.
    EXPECT_EQ(text,
              "Zapisać do jednostki 5 (SLUP-7)?\n"
              "Prąd I> : 120.0 A → 250.0 A\n"
              "Stan rozłącznika ts : 0.06 s → 0.1 s (zapis z rozdzielczością 0.1 s)");
    answer(true, event);
    ASSERT_TRUE(until([&] { return received(kCmdWriteSettings) == 1; }));
    const std::vector<uint8_t> sent = lastPayload(kCmdWriteSettings);
    EXPECT_EQ(f32At(sent, kOvercurrentOffset), 250.0f);
    EXPECT_EQ(f32At(sent, kSwitchStateOffset), 0.1f);

    // Nothing changes once the unit holds what was written; it may still be written.
    ASSERT_TRUE(until([&] { return !dimmed(kMainEarthCurrent); }));
    const std::string again = pressForQuestion("Wrakl_v01.writeBank1", &event);
    EXPECT_EQ(again,
              "Zapisać do jednostki 5 (SLUP-7)?\nBez zmian: jednostka podała już te wartości.");
    answer(true, event);
    EXPECT_TRUE(until([&] { return received(kCmdWriteSettings) == 2; }));
}

TEST_F(WriteQuestionOnSim, AUnitThatKeepsItsOwnRangeIsToldInABoxAfterTheWrite) {
    connect();
    // The unit keeps I> at 2000 A at mos
    ASSERT_TRUE(operate(operatorHand.setValue("Wrakl_v01.overcurrent", 3000)));
    long long event = 0;
    const std::string text = pressForQuestion("Wrakl_v01.writeBank1", &event);
    EXPECT_NE(text.find("Prąd I> : 120.0 A → 3000.0 A"), std::string::npos) << text;
    answer(true, event);
    EXPECT_TRUE(until([&] {
        return shown(kTitle,
                     "Jednostka przyjęła inne wartości niż wysłane:\n"
                     "Prąd I> : jednostka przyjęła 2000.0 A zamiast 3000.0 A");
    })) << (operatorHand.popups().empty() ? "" : operatorHand.popups().back().request.text);
    EXPECT_EQ(value(kMainOvercurrent), 2000.0);
    // Only the clamped value is named: the switch-state time came back as sen
    EXPECT_EQ(shownCount(kTitle, "Stan rozłącznika ts : jednostka"), 0u);
}

TEST_F(WriteQuestionOnSim, AVariant2UnitsQuestionListsOnlyTheFieldsItHas) {
    connect(2);
    // Bank 2 was never read in this connection: what goes out is listed.
    long long event = 0;
    const std::string text = pressForQuestion("Wrakl_v01.writeBank2", &event);
    EXPECT_TRUE(
        text.starts_with("Zapisać do jednostki 5 (SLUP-7)?\nWartości jednostki nie "
                         "zostały odczytane w tym połączeniu; zostanie zapisane:\n"))
        << text;
    EXPECT_NE(text.find("Zab. U> : "), std::string::npos) << text;
    EXPECT_EQ(text.find("Uo>"), std::string::npos) << text;
    EXPECT_EQ(text.find("kierunkowe"), std::string::npos) << text;
    answer(false, event);
}

TEST_F(WriteQuestionOnSim, AfterASettingsFileTheQuestionSaysTheUnitWasNeverRead) {
    connect();
    char pattern[] = "/tmp/wirak-wq-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/Slup12.nst";
    writeBytes(path, bytesOf(goldenSlots()));
    operatorHand.queueAnswer({true, path});
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.loadFile")));
    long long event = 0;
    std::string text = pressForQuestion("Wrakl_v01.writeBank1", &event);
    EXPECT_NE(text.find("\nWartości jednostki nie zostały odczytane w tym połączeniu; zostanie "
                        "zapisane:\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nPrąd I> : 150.2 A\n"), std::string::npos) << text;
    answer(false, event);

    // A read makes the unit's values known again.
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.readBank1")));
    ASSERT_TRUE(
        until([&] { return value(kMainOvercurrent) == 120.0 && !dimmed(kMainEarthCurrent); }));
    text = pressForQuestion("Wrakl_v01.writeBank1", &event);
    EXPECT_EQ(text.find("nie zostały odczytane"), std::string::npos) << text;
    answer(false, event);
    std::filesystem::remove_all(pattern);
}

TEST_F(WriteQuestionOnSim, TheQuestionIsInEnglishWithEnglishTexts) {
    connect();
    setLanguage(Language::English);
    ASSERT_TRUE(operate(operatorHand.setValue("Wrakl_v01.overcurrent", 250)));
    long long event = 0;
    const std::string text = pressForQuestion("Wrakl_v01.writeBank1", &event);
    setLanguage(Language::Polish);
    EXPECT_TRUE(text.starts_with("Write to unit 5 (SLUP-7)?\n")) << text;
    EXPECT_NE(text.find("Current I> : 120.0 A → 250.0 A"), std::string::npos) << text;
    EXPECT_NE(text.find("(written at a resolution of 0.1 s)"), std::string::npos) << text;
    answer(false, event);
}

TEST_F(WriteQuestionOnSim, TurnedOffTheQuestionStaysForANewUnitNumberAndARegisterClear) {
    connect();
    // The preference turns it off for good, the command line for the run.
    preferences().setWriteQuestion(false);
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.writeBank1")));
    EXPECT_TRUE(until([&] { return received(kCmdWriteSettings) == 1; }));
    preferences().setWriteQuestion(true);
    ASSERT_TRUE(until([&] { return !dimmed(kMainEarthCurrent); }));
    setWriteQuestionOff(true);
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.writeBank1")));
    EXPECT_TRUE(until([&] { return received(kCmdWriteSettings) == 2; }));
    EXPECT_FALSE(operatorHand.hasWaitingPopup());

    openService();
    ASSERT_TRUE(operate(operatorHand.press("Serwis.clearEvents")));
    long long event = 0;
    std::string text = pressForQuestion("Serwis.write", &event);
    EXPECT_NE(text.find("\nKasuj rejestr zdarzeń"), std::string::npos) << text;
    answer(false, event);
    EXPECT_EQ(received(kCmdWriteService), 0u);

    ASSERT_TRUE(operate(operatorHand.press("Serwis.clearEvents")));  // the box off again
    ASSERT_TRUE(operate(operatorHand.setValue("Serwis.unitNumber", 9)));
    text = pressForQuestion("Serwis.write", &event);
    EXPECT_NE(text.find("\nNumer Wiraka : 5 → 9"), std::string::npos) << text;
    answer(false, event);
    setWriteQuestionOff(false);
    lineHasMovedOn();
    EXPECT_EQ(received(kCmdWriteService), 0u);
    EXPECT_EQ(value(kMainUnit), 5.0) << "Nie leaves the program at the old number";
}

TEST_F(WriteQuestionOnSim, NieOnTheActiveBankPutsTheRingBackToTheUnitsBank) {
    connect();
    const size_t before = received(kCmdSetActiveBank);
    long long event = operatorHand.pick("Wrakl_v01.activeBank", 1);  // "Bank 2"
    PopupRequest request;
    ASSERT_TRUE(operatorHand.waitForPopup(kLong, &request));
    EXPECT_NE(request.text.find("Aktywny bank : 1 → 2"), std::string::npos) << request.text;
    answer(false, event);
    EXPECT_EQ(runtime().getInt(panelHandle, kMainActiveBank), 1);
    lineHasMovedOn();
    EXPECT_EQ(received(kCmdSetActiveBank), before);

    event = operatorHand.pick("Wrakl_v01.activeBank", 1);
    ASSERT_TRUE(operatorHand.waitForPopup(kLong, &request));
    answer(true, event);
    EXPECT_TRUE(until([&] { return received(kCmdSetActiveBank) == before + 1; }));
    EXPECT_EQ(lastPayload(kCmdSetActiveBank), (std::vector<uint8_t>{2}));
}

TEST_F(WriteQuestionOnSim, WhatAUnitReportedIsForgottenWithAnotherUnit) {
    answerWriteQuestions(false);
    sim::Options o = units({{.number = 5, .variant = 4, .name = "SLUP-7"},
                            {.number = 6, .variant = 4, .name = "SLUP-9"}});
    o.turnaround = std::chrono::milliseconds(150);
    startSim(o);
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return showsUnit("SLUP-7"); }));
    // Unit 5's bank 2 is known to the program ...
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.readBank2")));
    ASSERT_TRUE(
        until([&] { return received(kCmdReadSettings) >= 2 && !dimmed(kMainEarthCurrent); }));
    // ... but not unit 6's, whose bank 1 alone identifies it.
    ASSERT_TRUE(operate(operatorHand.setValue("Wrakl_v01.unit", 6)));
    ASSERT_TRUE(until([&] { return showsUnit("SLUP-9"); }));
    long long event = 0;
    const std::string text = pressForQuestion("Wrakl_v01.writeBank2", &event);
    EXPECT_TRUE(
        text.starts_with("Zapisać do jednostki 6 (SLUP-9)?\nWartości jednostki nie "
                         "zostały odczytane w tym połączeniu"))
        << text;
    answer(false, event);
}

TEST_F(WriteQuestionOnSim, AServiceValueTheUnitKeepsToItsRangeIsToldAfterTheWrite) {
    connect();
    openService();
    // The unit runs at most five auto-reclose cycles.
    ASSERT_TRUE(operate(operatorHand.setValue("Serwis.recloseCycles", 7)));
    long long event = 0;
    const std::string text = pressForQuestion("Serwis.write", &event);
    EXPECT_EQ(text, "Zapisać do jednostki 5 (SLUP-7)?\nLiczba cykli SPZ : 2 → 7") << text;
    answer(true, event);
    EXPECT_TRUE(until([&] {
        return shown(kTitle,
                     "Jednostka przyjęła inne wartości niż wysłane:\n"
                     "Liczba cykli SPZ : jednostka przyjęła 5 zamiast 7");
    }));
    EXPECT_EQ(lastPayload(kCmdWriteService).at(32), 7);  // what the question said went out
}
