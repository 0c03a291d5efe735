#include "settings/settings_record.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/codes.h"
#include "link/READER.h"
#include "link/RS_Radio.h"
#include "protocol/settings_answer.h"

namespace wirak {

ProtectionSettings protection;
ServiceSettings service;
char unit_name[11] = "Wraklv1";
uint8_t service_option_copy = 3;

std::atomic<uint32_t> settings_from_file{
    0};  // set by the file load, cleared by every shown record from the unit
std::atomic<uint32_t> service_read_done{
    0};  // set by answers 0x0b/10, cleared by file load, link loss, list resets
std::atomic<uint32_t> settings_write_pending{
    0};  // set by the write callback, cleared by answer 2 and link loss
std::atomic<uint32_t> service_panel_open{0};  // set/cleared by the service panel callbacks
uint8_t file_unit_number = 0;

namespace {

template <class T>
void take(T& field) {
    TakeFromResponse(&field, sizeof field);
}

}  // namespace

void resetSettingsToStartup() {
    protection = ProtectionSettings{};
    service = ServiceSettings{};
    std::memset(unit_name, 0, sizeof unit_name);
    std::strcpy(unit_name, "Wraklv1");
    service_option_copy = 3;
    settings_from_file = 0;
    service_read_done = 0;
    settings_write_pending = 0;
    service_panel_open = 0;
    file_unit_number = 0;
}

void ParseSettingsResponse(uint8_t responseCode) {
    ProtectionSettings& p = protection;
    take(p.earth_current);
    take(p.overcurrent);
    take(p.high_current);
    take(p.asymmetry);
    take(p.earth_delay);
    take(p.high_current_delay);
    take(p.overcurrent_delay);
    take(p.asymmetry_delay);
    take(p.variant);
    take(p.bank);
    take(p.active_bank);
    take(p.ct_ratio);
    take(p.switch_state_time);
    if (p.variant >= 2) {
        take(p.overvoltage);
        take(p.extra_value);
        take(p.vt_ratio);
        if (p.variant >= 3) {
            take(p.residual_voltage);
            take(p.ro_direction);
        } else {
            p.ro_direction = 2;  // a variant-2 unit has no directional protection
        }
    }
    if (responseCode == kCmdReadSettings) takeUnitName();
}

size_t settingsAnswerLength(uint8_t responseCode) {
    const int variant = responsePayloadByte(kSettingsVariantOffset);
    if (variant < 0) return kSettingsVariantOffset + 1;
    const size_t record = settingsRecordLength(static_cast<uint8_t>(variant));
    return responseCode == kCmdReadSettings ? record + kUnitNameLength : record;
}

size_t serviceRecordLength() {
    return protection.variant >= 2 ? 46 : 44;
}

void takeUnitName() {
    TakeFromResponse(unit_name, 10);
    unit_name[10] = 0;
}

void takeServiceRecord() {
    ServiceSettings& s = service;
    take(s.block_current);
    take(s.battery_voltage);
    take(s.pulse_time);
    take(s.dropout_tio);
    take(s.dropout_ti1);
    take(s.dropout_ti2);
    take(s.reclose_reset_time);
    take(s.dropout_ts);
    take(s.reclose_cycles);
    take(s.unit_number);
    take(s.InputFlags);
    take(s.harmonic2_factor);
    take(s.aux_flag_1);
    take(s.aux_flag_2);
    take(s.ro_enable);
    take(s.events_clear);
    take(s.criteria_clear);
    take(s.service_option);
    take(s.high_current_enable);
    if (protection.variant >= 2) {
        take(s.overvoltage_enable);
        take(s.auto_reset);
    } else {
        s.overvoltage_enable = 0;
        s.auto_reset = 0;
    }
    if (protection.variant != 3) s.ro_enable = 0;
    service_option_copy = s.service_option;
}

void appendProtectionWrite() {
    const ProtectionSettings& p = protection;
    for (float v : {p.earth_current, p.overcurrent, p.high_current, p.asymmetry, p.earth_delay,
                    p.high_current_delay, p.overcurrent_delay, p.asymmetry_delay})
        appendValue(v);
    appendValue(p.bank);
    for (float v : {p.ct_ratio, p.switch_state_time, p.overvoltage, p.extra_value, p.vt_ratio,
                    p.residual_voltage})
        appendValue(v);
    appendValue(p.ro_direction);
}

void appendServiceWrite() {
    const ServiceSettings& s = service;
    for (float v : {s.block_current, s.battery_voltage, s.pulse_time, s.dropout_tio, s.dropout_ti1,
                    s.dropout_ti2, s.reclose_reset_time, s.dropout_ts})
        appendValue(v);
    appendValue(s.reclose_cycles);
    appendValue(s.unit_number);
    appendValue(s.InputFlags);
    for (uint8_t b : {s.harmonic2_factor, s.aux_flag_1, s.aux_flag_2, s.ro_enable,
                      s.clear_request_a, s.events_clear, s.criteria_clear, s.service_option,
                      s.high_current_enable, s.clear_request_d, s.overvoltage_enable, s.auto_reset})
        appendValue(b);
}

void appendUnitName() {
    // The name opens its request and always fits; a spoilt request is refused
    // whole when the queue assembles it.
    (void)AppendToRequest(unit_name, 10);
}

int twoDigitYear(int year) {
    if (year >= 2000) return year - 2000;
    if (year >= 1900) return year - 1900;
    return year;
}

uint8_t toBcd(int value) {
    return static_cast<uint8_t>(((value / 10) % 10) << 4 | (value % 10));
}

void appendDateTime(const std::tm& t) {
    const uint8_t bytes[6] = {
        toBcd(t.tm_mday), toBcd(t.tm_mon + 1), toBcd(twoDigitYear(t.tm_year + 1900)),
        toBcd(t.tm_hour), toBcd(t.tm_min),     toBcd(t.tm_sec)};
    // The date opens its request and always fits; a spoilt request is refused
    // whole when the queue assembles it.
    (void)AppendToRequest(bytes, sizeof bytes);
}

double roundDecimals(double x, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, x);
    return std::strtod(text, nullptr);
}

double shownValue(double v, int decimals) {
    // 0.1: print 10·v with no fraction digit; 0.01: print 10·v with one.
    return roundDecimals(10.0 * v, decimals - 1) / 10.0;
}

void setUnitName(const char* text) {
    size_t n = std::strlen(text);
    if (n > 10) n = 10;
    std::memcpy(unit_name, text, n);
    if (n < 10) unit_name[n] = 0;
    unit_name[10] = 0;
}

}  // namespace wirak
