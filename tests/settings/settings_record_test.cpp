#include "settings/settings_record.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/codes.h"
#include "link/READER.h"
#include "link/RS_Radio.h"
#include "support/hex.h"

using namespace wirak;
using namespace wirak::test;

namespace {

void putF32(Bytes& b, float v) {
    uint8_t raw[4];
    std::memcpy(raw, &v, 4);
    b.insert(b.end(), raw, raw + 4);
}

// A protection record as a unit of the given variant sends it.
Bytes protectionRecord(uint8_t variant) {
    Bytes b;
    for (float v : {1.1f, 2.2f, 3.3f, 4.4f, 0.5f, 0.06f, 0.07f, 0.08f}) putF32(b, v);
    b.insert(b.end(), {variant, 2, 1});
    putF32(b, 40.0f);
    putF32(b, 0.25f);
    if (variant >= 2) {
        putF32(b, 110.0f);
        putF32(b, 7.5f);
        putF32(b, 150.0f);
    }
    if (variant >= 3) {
        putF32(b, 30.0f);
        b.push_back(1);
    }
    return b;
}

// Puts an answer into the receive buffer as the synchroniser would, cursor at the payload.
void receive(uint8_t code, const Bytes& payload) {
    adres_urzadzenia = 3;
    resetReceiver();  // the synchroniser starts in state 0
    ASC1_odebrano_ramke = 0;
    Bytes frame = unitFrame(3, code, payload);
    OutputABuffer(frame.data(), frame.size());
    ASSERT_EQ(ASC1_odebrano_ramke, 1u);
    ASC1_odebrano_ramke = 0;
    setResponseCursor(2);
}

Bytes takeRequest(uint8_t code) {
    uint8_t image[kFrameImageSize];
    size_t len = assembleRequestFrame(code, image);
    return Bytes(image + 15, image + len - 4);
}

}  // namespace

TEST(ProtectionRecord, EachVariantSendsItsFieldsAndTheRestKeepTheirValues) {
    struct Case {
        uint8_t variant;
        size_t recordBytes;
        float overvoltage, residual;
        uint8_t direction;
    } cases[] = {{1, 43, 99.0f, 10.0f, 0}, {2, 55, 110.0f, 10.0f, 2}, {4, 60, 110.0f, 30.0f, 1}};
    for (const auto& c : cases) {
        resetSettingsToStartup();
        protection.overvoltage = 99.0f;  // what an earlier unit left
        Bytes record = protectionRecord(c.variant);
        ASSERT_EQ(record.size(), c.recordBytes);
        receive(kCmdReadSettings, record + Bytes{'S', 'T', 'A', 'C', 'J', 'A', '-', '1', '2', '3'});
        ParseSettingsResponse(kCmdReadSettings);
        EXPECT_EQ(protection.variant, c.variant);
        EXPECT_EQ(protection.bank, 2);
        EXPECT_FLOAT_EQ(protection.ct_ratio, 40.0f);
        EXPECT_FLOAT_EQ(protection.overvoltage, c.overvoltage) << int(c.variant);
        EXPECT_FLOAT_EQ(protection.residual_voltage, c.residual) << int(c.variant);
        EXPECT_EQ(protection.ro_direction, c.direction) << int(c.variant);
        EXPECT_STREQ(unit_name, "STACJA-123");
    }
}

TEST(ProtectionRecord, AnAnswerTwoCarriesNoNameAndTheWriteIsAlways58Bytes) {
    resetSettingsToStartup();
    receive(kCmdWriteSettings, protectionRecord(1) + Bytes{'X', 'X'});
    ParseSettingsResponse(kCmdWriteSettings);
    EXPECT_STREQ(unit_name, "Wraklv1");

    protection.bank = 2;
    protection.extra_value = 7.5f;
    appendProtectionWrite();
    Bytes payload = takeRequest(kCmdWriteSettings);
    ASSERT_EQ(payload.size(), 58u);
    EXPECT_EQ(payload[32], 2);  // the bank to be written
    float extra;
    std::memcpy(&extra, &payload[45], 4);
    EXPECT_FLOAT_EQ(extra, 7.5f);
    float residual;
    std::memcpy(&residual, &payload[53], 4);
    EXPECT_FLOAT_EQ(residual, 10.0f);  // never sent by a variant-1 unit, still written
}

TEST(ServiceRecord, VariantRulesAndTheWriteLayoutWithItsClearBytes) {
    resetSettingsToStartup();
    Bytes rec;
    for (float v : {5.0f, 24.0f, 0.1f, 0.02f, 0.03f, 0.04f, 60.0f, 0.05f}) putF32(rec, v);
    rec.insert(rec.end(), {3, 7, 0x55, 0xFE, 2, 1, 1, 1, kClearDone, 0, 1, 0});
    protection.variant = 1;
    receive(kCmdReadService, rec);
    takeServiceRecord();
    EXPECT_EQ(service.InputFlags, 0xFE55);
    EXPECT_EQ(service.events_clear, kClearDone);
    EXPECT_EQ(service.ro_enable, 0);  // only a variant-3 unit keeps it
    EXPECT_EQ(service.overvoltage_enable, 0);
    EXPECT_EQ(service_option_copy, 1);

    protection.variant = 3;
    receive(kCmdReadService, rec + Bytes{1, 1});
    takeServiceRecord();
    EXPECT_EQ(service.ro_enable, 1);
    EXPECT_EQ(service.auto_reset, 1);

    service.clear_request_a = 0x11;
    service.clear_request_d = 0x22;
    service.events_clear = kClearRequested;
    appendServiceWrite();
    Bytes payload = takeRequest(kCmdWriteService);
    ASSERT_EQ(payload.size(), 48u);
    EXPECT_EQ(Bytes(payload.begin() + 32, payload.end()),
              hex("03 07 55 FE 02 01 01 01 11 AA 00 01 00 22 01 01"));
}

TEST(SettingsRounding, CollectedAndShownResolutions) {
    struct Case {
        double in;
        int decimals;
        double out;
    } collected[] = {{12.6, 0, 13.0}, {0.26, 1, 0.3}, {0.257, 2, 0.26}, {12.34, 1, 12.3}};
    for (const auto& c : collected)
        EXPECT_DOUBLE_EQ(roundDecimals(c.in, c.decimals), c.out) << c.in;

    EXPECT_NEAR(shownValue(12.34f, 1), 12.3, 1e-9);
    EXPECT_NEAR(shownValue(40.004f, 2), 40.0, 1e-9);
    EXPECT_NEAR(shownValue(0.257f, 2), 0.26, 1e-9);
}

TEST(SettingsTransfer, DateTimeIsBcdWithATwoDigitYearAndTheNameIsCutToTen) {
    std::tm t{};
    t.tm_year = 2007 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 9;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 59;
    appendDateTime(t);
    EXPECT_EQ(takeRequest(kCmdSetClock), hex("09 03 07 14 05 59"));
    EXPECT_EQ(twoDigitYear(1999), 99);

    setUnitName("ABCDEFGHIJKLMN");
    EXPECT_STREQ(unit_name, "ABCDEFGHIJ");
    setUnitName("XY");
    appendUnitName();
    Bytes name = takeRequest(kCmdWriteName);
    ASSERT_EQ(name.size(), 10u);
    EXPECT_EQ(name[2], 0);    // a shorter name is followed by its terminator
    EXPECT_EQ(name[3], 'D');  // and then whatever the earlier name left
}
