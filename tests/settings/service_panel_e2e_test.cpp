// The service panel against simulated units, as a field engineer uses it: read
// the record, edit it, write it (possibly giving the unit a new number, which the
// program follows), clear a register, and the panel without a unit or with a
// settings file; the line that says where the settings come from.

#include <cstring>
#include <functional>

#include "engine/codes.h"
#include "engine/halfduplex.h"
#include "link/READER.h"
#include "protocol/dispatch.h"
#include "settings/service_settings.h"
#include "settings/settings_record.h"
#include "shell/Wrakl_v01.h"
#include "tests/settings/nst_file.h"
#include "tests/settings/settings_line.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/hex.h"
#include "ui/service_panel.h"

using namespace wirak;
using namespace wirak::test;

namespace {

constexpr const char* kLinkTitle = "RS232 Komunikat";

// A service record as a unit keeps it.
sim::ServiceSettings unitRecord(uint8_t number) {
    return {.block_current = 600.0f,
            .battery_voltage = 24.5f,
            .pulse_time = 0.2f,
            .dropout_tio = 0.04f,
            .dropout_ti1 = 0.05f,
            .dropout_ti2 = 0.03f,
            .reclose_reset_time = 30.0f,
            .dropout_ts = 0.06f,
            .reclose_cycles = 2,
            .unit_number = number,
            .InputFlags = 0xFE55,  // bits 9-15 mean nothing to the program and go back as they are
            .harmonic2_factor = 15,
            .ro_enable = 1,
            .service_option = 1,
            .high_current_enable = 1,
            .overvoltage_enable = 1,
            .auto_reset = 1};
}

float f32At(const std::vector<uint8_t>& payload, size_t offset) {
    float v;
    std::memcpy(&v, payload.data() + offset, 4);
    return v;
}

}  // namespace

class ServiceOnSim : public ShellOnSim {
  protected:
    void setRecord(size_t unit, const sim::ServiceSettings& record) {
        sim->withUnit(unit, [&](sim::UnitState& u) {
            u.service = record;
            return 0;
        });
    }
    std::string read(const std::string& name) { return operatorHand.read(name); }
    bool serviceDimmed() { return runtime().isDimmed(servicePanel, kServiceBlockCurrent); }
    // The panel shows an answer whole: the record's controls are enabled again.
    bool serviceShown(size_t readsBefore, uint8_t code = kCmdReadService) {
        return received(code) > readsBefore && service_read_done == 1 && !serviceDimmed();
    }
    // The service writes the units received, with the number they were sent to.
    std::vector<sim::ReceivedFrame> serviceWrites() {
        std::vector<sim::ReceivedFrame> out;
        for (const auto& f : sim->receivedFrames())
            if (f.outcome == sim::ReceiveOutcome::frame && f.code == kCmdWriteService)
                out.push_back(f);
        return out;
    }
    bool statusAskedOf(uint8_t unit) {
        for (const auto& f : sim->receivedFrames())
            if (f.code == kCmdStatus && f.address == unit) return true;
        return false;
    }
    std::string sourceLine() { return runtime().getText(panelHandle, kMainSettingsSource); }
    // Opens the panel once the unit's protection answer has been handled whole:
    // that handler also asks for the service record when it finds the panel open,
    // and a second record coming after the operator's edits would show the unit's
    // values over them.
    void openPanel() {
        ASSERT_TRUE(until([] { return commandQueueCount() == 0 && !executionThreadsRunning(); }));
        operatorHand.press("Wrakl_v01.service");
    }
};

TEST_F(ServiceOnSim, AReadRecordIsEditedAndWrittenAndANewNumberMovesTheProgramToIt) {
    startSim(units({{.number = 3, .variant = 4, .name = "Trzy"}}));
    sim::ServiceSettings record = unitRecord(3);
    record.overvoltage_enable = 9;  // a byte without a name of its own
    setRecord(0, record);
    startProgram(5, 3);
    ASSERT_TRUE(until([&] { return showsUnit("Trzy"); }));

    openPanel();
    ASSERT_TRUE(until([&] { return serviceShown(0); }));
    EXPECT_EQ(read("Serwis.blockCurrent"), "600.0");
    EXPECT_EQ(read("Serwis.batteryVoltage"), "24.5");
    EXPECT_EQ(read("Serwis.dropoutTi2"), "0.03");
    EXPECT_EQ(read("Serwis.unitNumber"), "3");
    EXPECT_EQ(read("Serwis.roBlock"), "0 \"TAK\"");  // a variant-4 unit's byte counts as 0
    EXPECT_EQ(read("Serwis.highCurrentBlock"), "1 \"NIE\"");
    EXPECT_EQ(read("Serwis.overvoltageBlock"), "2 \"???\"");
    EXPECT_EQ(read("Serwis.we3Active"), "1");
    EXPECT_EQ(read("Serwis.we3Unblocked"), "0");
    EXPECT_EQ(read("Serwis.aux2"), "1");

    operatorHand.setValue("Serwis.blockCurrent", 650.04);
    operatorHand.setValue("Serwis.unitNumber", 7);
    operatorHand.pick("Serwis.highCurrentBlock", 0);
    const size_t writesBefore = received(kCmdWriteService);
    operatorHand.press("Serwis.write");
    ASSERT_TRUE(until([&] { return serviceShown(writesBefore, kCmdWriteService); }));

    const auto writes = serviceWrites();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, 3);  // sent to the number in force so far
    const std::vector<uint8_t>& p = writes[0].payload;
    ASSERT_EQ(p.size(), 48u);
    EXPECT_EQ(f32At(p, 0), 650.0f);
    EXPECT_EQ(f32At(p, 4), 24.5f);
    EXPECT_EQ(p[33], 7);                    // unit_number
    EXPECT_EQ(p[34] | p[35] << 8, 0xFE55);  // InputFlags as received
    EXPECT_EQ(p[44], 0);                    // high_current_enable: TAK
    EXPECT_EQ(p[39], 0);                    // ro_enable as shown
    EXPECT_EQ(p[46], 9);                    // "???" left alone sends back the unit's own byte
    EXPECT_EQ(sim->withUnit(0, [](sim::UnitState& u) { return u.number; }), 7);

    // The program follows the unit: the main panel shows 7 and the status goes there.
    EXPECT_TRUE(until([&] { return value(kMainUnit) == 7; }));
    EXPECT_EQ(adres_urzadzenia.load(), 7);
    EXPECT_EQ(read("Serwis.unitNumber"), "7");
    EXPECT_TRUE(until([&] { return statusAskedOf(7); }));
    operatorHand.press("Wrakl_v01.readBank1");
    EXPECT_TRUE(
        until([&] { return maskClock(sourceLine()) == "Nastawy: jednostka 7, odczyt HH:MM:SS"; }));
}

// On a radio line the record comes some 200 ms after the request: a write
// pressed meanwhile would send what the panel showed before it. The write button
// is dimmed until the record is shown, and a press then sends nothing.
TEST_F(ServiceOnSim, TheWriteWaitsForTheRecordBeingRead) {
    sim::Options o = units({{.number = 3, .variant = 4, .name = "Radio"}});
    o.line = sim::LineKind::radio;
    o.turnaround = std::chrono::milliseconds(200);
    startSim(std::move(o));
    setRecord(0, unitRecord(3));
    startProgram(5, 3);
    ASSERT_TRUE(until([&] { return showsUnit("Radio"); }));

    for (const char* reading : {"Wrakl_v01.service", "Serwis.reread"}) {
        ASSERT_TRUE(until([] { return commandQueueCount() == 0 && !executionThreadsRunning(); }));
        const size_t reads = received(kCmdReadService);
        ASSERT_TRUE(runtime().waitForEvent(operatorHand.press(reading), kLong)) << reading;
        EXPECT_TRUE(runtime().isDimmed(servicePanel, kServiceWrite)) << reading;
        EXPECT_LT(operatorHand.press("Serwis.write"), 0) << reading;  // refused: dimmed
        ASSERT_TRUE(until([&] { return serviceShown(reads); })) << reading;
        EXPECT_FALSE(runtime().isDimmed(servicePanel, kServiceWrite)) << reading;
        EXPECT_TRUE(serviceWrites().empty()) << reading;
    }
    // Once shown, the record goes back to the unit as the unit sent it.
    operatorHand.press("Serwis.write");
    ASSERT_TRUE(until([&] { return serviceShown(0, kCmdWriteService); }));
    ASSERT_EQ(serviceWrites().size(), 1u);
    EXPECT_EQ(f32At(serviceWrites()[0].payload, 0), 600.0f);
    EXPECT_EQ(f32At(serviceWrites()[0].payload, 4), 24.5f);
}

TEST_F(ServiceOnSim, TickingTheEventRegisterClearSendsAaOnceAndTheBoxIsUntickedAfterwards) {
    startSim(units({{.number = 5, .variant = 4, .name = "Zdarzenia"}}));
    ASSERT_GT(sim->withUnit(0, [](sim::UnitState& u) { return u.events.size(); }), 0);
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Zdarzenia"); }));
    openPanel();
    ASSERT_TRUE(until([&] { return serviceShown(0); }));

    operatorHand.press("Serwis.clearEvents");
    ASSERT_EQ(read("Serwis.clearEvents"), "1");
    operatorHand.press("Serwis.write");
    ASSERT_TRUE(until([&] { return serviceShown(0, kCmdWriteService); }));
    ASSERT_EQ(serviceWrites().size(), 1u);
    const std::vector<uint8_t> first = serviceWrites()[0].payload;
    EXPECT_EQ(first[41], kClearRequested);  // events_clear
    EXPECT_EQ(first[42], 0);                // criteria_clear
    EXPECT_EQ(first[40], 0);                // clear_request_a
    EXPECT_EQ(first[45], 0);                // clear_request_d
    EXPECT_EQ(read("Serwis.clearEvents"), "0");
    EXPECT_EQ(service.events_clear, kClearDone);  // the unit says it has cleared the register
    EXPECT_EQ(sim->withUnit(0, [](sim::UnitState& u) { return u.events.size(); }), 0);

    // The next write asks for nothing.
    operatorHand.press("Serwis.write");
    ASSERT_TRUE(until([&] { return serviceWrites().size() == 2 && !serviceDimmed(); }));
    EXPECT_EQ(serviceWrites()[1].payload[41], 0);
}

TEST_F(ServiceOnSim, EachVariantShowsTheFieldsItSendsAndAProtectionReadRefreshesTheRecord) {
    startSim(units({{.number = 1, .variant = 1, .name = "Jeden"},
                    {.number = 3, .variant = 3, .name = "Trzy"},
                    {.number = 4, .variant = 4, .name = "Cztery"}}));
    for (size_t i = 0; i < 3; ++i) setRecord(i, unitRecord(uint8_t(i == 0 ? 1 : i + 2)));
    sim->withUnit(0, [](sim::UnitState& u) { return u.service.service_option = 3; });
    startProgram(5, 1);
    ASSERT_TRUE(until([&] { return showsUnit("Jeden"); }));
    openPanel();
    ASSERT_TRUE(until([&] { return serviceShown(0); }));

    struct Case {
        int unit;
        const char* name;
        const char* overvoltage;
        const char* autoReset;
        const char* ro;
        bool furtherControl;
    } cases[] = {
        // Variant 1 sends neither the U> blocking nor the automatic reset: both show 0.
        {1, "Jeden", "0 \"TAK\"", "0", "0 \"TAK\"", false},
        {3, "Trzy", "1 \"NIE\"", "1", "1 \"NIE\"", true},  // only variant 3 keeps its Ro byte
        {4, "Cztery", "1 \"NIE\"", "1", "0 \"TAK\"", true},
    };
    for (const Case& c : cases) {
        if (c.unit != 1) {
            // With the panel open a protection read brings the service record too.
            const size_t reads = received(kCmdReadService);
            service_read_done = 0;
            operatorHand.setValue("Wrakl_v01.unit", c.unit);
            ASSERT_TRUE(until([&] { return showsUnit(c.name) && serviceShown(reads); })) << c.name;
        }
        EXPECT_EQ(read("Serwis.unitNumber"), std::to_string(c.unit)) << c.name;
        EXPECT_EQ(read("Serwis.overvoltageBlock"), c.overvoltage) << c.name;
        EXPECT_EQ(read("Serwis.autoReset"), c.autoReset) << c.name;
        EXPECT_EQ(read("Serwis.roBlock"), c.ro) << c.name;
        // The further control is there only for a unit whose service option is 1.
        EXPECT_EQ(runtime().isDimmed(servicePanel, kServiceReread), !c.furtherControl) << c.name;
    }
}

TEST_F(ServiceOnSim, ASettingsFilesRecordShowsWithoutAskingTheUnit) {
    startSim(units({{.number = 5, .variant = 4, .name = "Plik"}}));
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Plik"); }));
    char pattern[] = "/tmp/wirak-svc-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/Slup12.nst";
    writeBytes(path, bytesOf(goldenSlots()));
    operatorHand.queueAnswer({true, path});
    ASSERT_TRUE(runtime().waitForEvent(operatorHand.press("Wrakl_v01.loadFile"), kLong));
    EXPECT_EQ(sourceLine(), "Nastawy: plik Slup12.nst");

    const size_t reads = received(kCmdReadService);
    ASSERT_TRUE(runtime().waitForEvent(operatorHand.press("Wrakl_v01.service"), kLong));
    EXPECT_EQ(read("Serwis.unitNumber"), "12");  // the file's number
    EXPECT_EQ(read("Serwis.blockCurrent"), "600.0");
    EXPECT_FALSE(serviceDimmed());
    operatorHand.waitIdle();
    EXPECT_EQ(received(kCmdReadService), reads);
    std::filesystem::remove_all(pattern);
}

// A unit's battery threshold of 11.5 V goes through a settings file and back to
// the unit as 11.5 V; a file's bank outside 1-2 is bank 1 wherever it goes next.
TEST_F(ServiceOnSim, ASettingsFilesBatteryVoltageAndBankReachTheUnitAndTheNextFileAsLoaded) {
    startSim(units({{.number = 12, .variant = 4, .name = "Plik"}}));
    startProgram(5, 12);
    ASSERT_TRUE(until([&] { return showsUnit("Plik"); }));
    char pattern[] = "/tmp/wirak-svc-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/Slup12.nst";
    Slots s = goldenSlots();
    s[36] = 11.5f;
    s[34] = 3.0f;
    s[40] = 0;  // the golden file's values that do not fit the program
    s[52] = 0;
    s[124] = sumOf(s);
    writeBytes(path, bytesOf(s));
    operatorHand.queueAnswer({true, path});
    ASSERT_TRUE(runtime().waitForEvent(operatorHand.press("Wrakl_v01.loadFile"), kLong));
    EXPECT_TRUE(shown("Komunikat",
                      " Odczyt danych z pliku - zmieniono wartości:\n  Bank nastaw = 3 -> "
                      "Bank 1"));
    EXPECT_EQ(read("Wrakl_v01.bank"), "0 \"Bank 1\"");

    ASSERT_TRUE(runtime().waitForEvent(operatorHand.press("Wrakl_v01.service"), kLong));
    EXPECT_EQ(read("Serwis.batteryVoltage"), "11.5");
    const size_t writes = received(kCmdWriteService);
    operatorHand.press("Serwis.write");
    ASSERT_TRUE(until([&] { return serviceShown(writes, kCmdWriteService); }));
    ASSERT_EQ(serviceWrites().size(), 1u);
    EXPECT_EQ(f32At(serviceWrites()[0].payload, 4), 11.5f);
    EXPECT_EQ(sim->withUnit(0, [](sim::UnitState& u) { return u.service.battery_voltage; }), 11.5f);

    // The next file holds bank 1 and the battery voltage as loaded.
    const std::string saved = std::string(pattern) + "/zapis.nst";
    operatorHand.queueAnswer({true, saved});
    ASSERT_TRUE(runtime().waitForEvent(operatorHand.press("Wrakl_v01.saveFile"), kLong));
    const Slots out = slotsOf(readBytes(saved));
    EXPECT_EQ(out[34], 1.0f);
    EXPECT_EQ(out[36], 11.5f);
    std::filesystem::remove_all(pattern);
}

TEST_F(ServiceOnSim, WithoutAPortThePanelKeepsItsEditsAndAWriteOnlyMovesTheProgram) {
    startProgram(97, 5);  // no such port
    ASSERT_TRUE(until([&] { return shown("Error", "nie posiada portu"); }));
    ASSERT_TRUE(runtime().waitForEvent(operatorHand.press("Wrakl_v01.service"), kLong));
    EXPECT_FALSE(serviceDimmed());
    EXPECT_EQ(read("Serwis.unitNumber"), "5");
    ASSERT_TRUE(runtime().waitForEvent(operatorHand.setValue("Serwis.blockCurrent", 123.4), kLong));
    ASSERT_TRUE(runtime().waitForEvent(operatorHand.closePanel("Serwis"), kLong));
    EXPECT_FALSE(runtime().isPanelVisible(servicePanel));
    EXPECT_EQ(service.block_current, 123.4f);  // kept in memory

    ASSERT_TRUE(runtime().waitForEvent(operatorHand.press("Wrakl_v01.service"), kLong));
    EXPECT_EQ(read("Serwis.blockCurrent"), "123.4");
    ASSERT_TRUE(runtime().waitForEvent(operatorHand.setValue("Serwis.unitNumber", 9), kLong));
    ASSERT_TRUE(runtime().waitForEvent(operatorHand.press("Serwis.write"), kLong));
    EXPECT_EQ(value(kMainUnit), 9);
    EXPECT_EQ(adres_urzadzenia.load(), 9);
    EXPECT_FALSE(serviceDimmed());
}

TEST_F(ServiceOnSim, ALostLinkGivesThePanelBackAndTheLineSaysSinceWhen) {
    startSim(units({{.number = 5, .variant = 4, .name = "Cichy"}}));
    setRecord(0, unitRecord(5));
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Cichy"); }));
    openPanel();
    ASSERT_TRUE(until([&] { return serviceShown(0); }));

    sim->setSilent(0, true);
    operatorHand.press("Serwis.write");
    ASSERT_TRUE(until([&] { return serviceDimmed(); }));
    // While the write waits, the record is dimmed but for the controls that never are.
    for (int control :
         {kServiceRoBlock, kServiceWe7Unblocked, kServiceOption, kServiceAutoReset, kServiceReread})
        EXPECT_TRUE(runtime().isDimmed(servicePanel, control)) << control;
    for (int control : {kServiceRecloseCycles, kServiceUnitNumber, kServiceAux3, kServiceClearD})
        EXPECT_FALSE(runtime().isDimmed(servicePanel, control)) << control;
    ASSERT_TRUE(
        until([&] { return shown(kLinkTitle, "Brak komunikacji radiowej z - Wirak - !!!"); },
              std::chrono::seconds(60)));
    EXPECT_TRUE(until([&] { return !serviceDimmed(); }));
    EXPECT_EQ(service_read_done, 0u);
    EXPECT_EQ(maskClock(sourceLine()),
              "Nastawy: jednostka 5, odczyt HH:MM:SS, zapis nastaw serwisowych niepotwierdzony, "
              "brak łączności od HH:MM:SS");

    // The next write goes out although the link was lost, and the program follows it.
    sim->setSilent(0, false);
    const size_t writes = received(kCmdWriteService);
    operatorHand.setValue("Serwis.unitNumber", 8);
    operatorHand.press("Serwis.write");
    ASSERT_TRUE(until([&] { return serviceShown(writes, kCmdWriteService); }));
    EXPECT_EQ(sim->withUnit(0, [](sim::UnitState& u) { return u.number; }), 8);
    EXPECT_TRUE(until([&] { return value(kMainUnit) == 8; }));
}

// A status reply with error 106 (the unit could not read or store the record)
// gives a waiting panel back; other errors leave it waiting.
TEST_F(ServiceOnSim, ErrorCode106IsShownAndGivesTheWaitingPanelBack) {
    startProgram(97, 5);
    ASSERT_TRUE(until([&] { return shown("Error", "nie posiada portu"); }));
    ASSERT_TRUE(runtime().waitForEvent(operatorHand.press("Wrakl_v01.service"), kLong));
    struct Case {
        uint8_t error;
        bool givesBack;
    } cases[] = {{105, false}, {106, true}};
    for (const Case& c : cases) {
        DimServiceControls();
        // The reply as the synchroniser takes it, dispatched as a response thread would.
        adres_urzadzenia = 5;
        resetReceiver();  // the synchroniser starts in state 0
        ASC1_odebrano_ramke = 0;
        const Bytes frame = unitFrame(5, kCmdStatus, {c.error, 0, 0});
        OutputABuffer(frame.data(), frame.size());
        ASSERT_EQ(ASC1_odebrano_ramke, 1u);
        ASC1_odebrano_ramke = 0;
        setResponseCursor(2);
        DispatchResponse(kCmdStatus);
        EXPECT_EQ(serviceDimmed(), !c.givesBack) << int(c.error);
    }
    // The box of a response thread, which does not wait for it.
    EXPECT_TRUE(until([&] {
        return shown("komunikat - Wirak -",
                     "Bład odczytu / zapisu danych \n    - SERWISOWYCH - !!!");
    }));
}

// A write the unit never answers, up to the loss of link: the panels stay usable,
// the line at the foot of the main panel says which write is unconfirmed, a state
// control shows what the unit last confirmed and an edited text keeps what the
// operator typed. The next answer of that kind clears the line again.
TEST_F(ServiceOnSim, AnUnansweredWriteLeavesThePanelsUsableAndIsCalledUnconfirmed) {
    sim::Options o = units({{.number = 5, .variant = 4, .name = "Cichy"}});
    o.line = sim::LineKind::radio;
    o.turnaround = std::chrono::milliseconds(150);
    startSim(std::move(o));
    setRecord(0, unitRecord(5));
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Cichy"); }));
    openPanel();
    ASSERT_TRUE(until([&] { return serviceShown(0); }));

    struct Case {
        const char* what;
        std::function<void()> write;    // the operator's write, to a silent unit
        const char* unconfirmed;        // what the line says afterwards
        std::function<void()> check;    // the panels after the loss of link
        std::function<void()> confirm;  // the same kind of write, answered
    } cases[] = {
        {"service record",
         [&] {
             operatorHand.setValue("Serwis.blockCurrent", 650.0);
             operatorHand.press("Serwis.write");
         },
         "zapis nastaw serwisowych niepotwierdzony",
         [&] {
             for (int control : {kServiceBlockCurrent, kServiceRoBlock, kServiceWe7Unblocked,
                                 kServiceOption, kServiceAutoReset, kServiceReread, kServiceWrite})
                 EXPECT_FALSE(runtime().isDimmed(servicePanel, control)) << control;
             EXPECT_EQ(read("Serwis.blockCurrent"), "650.0");
         },
         [&] {
             const size_t reads = received(kCmdReadService);
             operatorHand.press("Serwis.reread");
             ASSERT_TRUE(until([&] { return serviceShown(reads); }));
         }},
        {"active bank", [&] { operatorHand.pick("Wrakl_v01.activeBank", 1); },
         "zmiana aktywnego banku niepotwierdzona",
         [&] {
             // The unit still works with bank 1.
             EXPECT_EQ(read("Wrakl_v01.activeBank"), "0 \"Bank 1\"");
             EXPECT_EQ(sim->withUnit(0, [](sim::UnitState& u) { return u.active_bank; }), 1);
         },
         [&] {
             operatorHand.pick("Wrakl_v01.activeBank", 1);
             // The ring, not the record, which the user-interface thread writes.
             ASSERT_TRUE(until([&] {
                 return read("Wrakl_v01.activeBank") == "1 \"Bank 2\"" &&
                        received(kCmdSetActiveBank) > 0;
             }));
             ASSERT_TRUE(until([&] {
                 return sim->withUnit(0, [](sim::UnitState& u) { return u.active_bank; }) == 2;
             }));
         }},
        {"name",
         [&] {
             operatorHand.setText("Wrakl_v01.name", "Nowa");
             operatorHand.press("Wrakl_v01.writeName");
         },
         "zapis nazwy niepotwierdzony", [&] { EXPECT_EQ(text(kMainName), "Nowa"); },
         [&] {
             const size_t names = received(kCmdWriteName);
             operatorHand.press("Wrakl_v01.writeName");
             ASSERT_TRUE(until([&] { return received(kCmdWriteName) > names; }));
         }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(until([] { return commandQueueCount() == 0 && !executionThreadsRunning(); }));
        const size_t losses = shownCount(kLinkTitle, "Brak komunikacji radiowej z - Wirak - !!!");
        sim->setSilent(0, true);
        c.write();
        ASSERT_TRUE(until(
            [&] {
                return shownCount(kLinkTitle, "Brak komunikacji radiowej z - Wirak - !!!") > losses;
            },
            std::chrono::seconds(60)))
            << c.what;
        ASSERT_TRUE(until([] { return commandQueueCount() == 0 && !executionThreadsRunning(); }));
        EXPECT_NE(sourceLine().find(c.unconfirmed), std::string::npos)
            << c.what << ": " << sourceLine();
        c.check();

        sim->setSilent(0, false);
        c.confirm();
        EXPECT_TRUE(until([&] { return sourceLine().find(c.unconfirmed) == std::string::npos; }))
            << c.what << ": " << sourceLine();
    }
    EXPECT_EQ(sim->withUnit(0,
                            [](sim::UnitState& u) {
                                return std::string(u.unit_name.begin(), u.unit_name.begin() + 4);
                            }),
              "Nowa");
}

// A port changed while the panel waits for a service record (read or written)
// ends that exchange with no loss of link: the panel is given back all the same,
// and a write is called unconfirmed.
struct CutShort {
    const char* press;
    uint8_t code;
    bool unconfirmed;
};

class ServiceCutShort : public ServiceOnSim, public ::testing::WithParamInterface<CutShort> {};

INSTANTIATE_TEST_SUITE_P(Transfers, ServiceCutShort,
                         ::testing::Values(CutShort{"Serwis.write", kCmdWriteService, true},
                                           CutShort{"Serwis.reread", kCmdReadService, false}),
                         [](const auto& info) {
                             return info.param.code == kCmdWriteService ? "write" : "read";
                         });

TEST_P(ServiceCutShort, AnotherPortGivesThePanelBack) {
    const CutShort c = GetParam();
    startSim(units({{.number = 5, .variant = 4, .name = "Port"}}));
    setRecord(0, unitRecord(5));
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Port"); }));
    openPanel();
    ASSERT_TRUE(until([&] { return serviceShown(0); }));

    // The poll stops first: a status request to the silent unit would hold the
    // line until its loss of link, which drops the press waiting behind it, and
    // the record's own exchange is what the port change must cut short.
    setPollTimer(false);
    ASSERT_TRUE(until([] { return commandQueueCount() == 0 && !executionThreadsRunning(); }));
    sim->setSilent(0, true);
    const size_t sent = received(c.code);
    operatorHand.press(c.press);
    ASSERT_TRUE(until([&] { return serviceDimmed() && received(c.code) > sent; }));
    ASSERT_TRUE(runtime().waitForEvent(operatorHand.setValue("Wrakl_v01.port", 97), kLong));
    ASSERT_TRUE(until([&] { return shown("Error", "nie posiada portu"); }));
    EXPECT_TRUE(until([&] { return !serviceDimmed(); }));
    EXPECT_FALSE(runtime().isDimmed(servicePanel, kServiceWrite));
    EXPECT_FALSE(runtime().isDimmed(servicePanel, kServiceReread));
    EXPECT_EQ(sourceLine().find("zapis nastaw serwisowych niepotwierdzony") != std::string::npos,
              c.unconfirmed)
        << sourceLine();
}
