#pragma once
// The unit's two settings records as the program keeps them: the protection
// settings of one bank (with the bank and the active bank) and the service
// settings, with their wire layouts per protocol variant and the rounding the
// program applies between panel, memory and wire.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>

namespace wirak {

struct ProtectionSettings {
    float earth_current = 0;       // Io>, A
    float overcurrent = 0;         // I>, A
    float high_current = 0;        // I>>, A
    float asymmetry = 0;           // Ia>, %
    float earth_delay = 0;         // to>, s
    float high_current_delay = 0;  // t>>, s
    float overcurrent_delay = 0;   // t>, s
    float asymmetry_delay = 0;     // ta>, s
    uint8_t variant = 2;           // the unit's protocol variant
    uint8_t bank = 1;              // the bank this record belongs to (1 or 2)
    uint8_t active_bank = 1;       // the bank the unit works with
    float ct_ratio = 0;            // current-transformer ratio; also scales register currents
    float switch_state_time = 0;   // s
    float overvoltage = 0;         // U>, V (variant 2 and above)
    float extra_value = 0;         // sent back as last received, never shown (variant 2 and above)
    float vt_ratio = 0;            // voltage-transformer ratio (variant 2 and above)
    float residual_voltage = 10;   // Uo>, V (variant 3 and above)
    uint8_t ro_direction = 0;      // 0 Ro<, 1 Ro>, 2 shown as "???" (variant 3 and above)
};

struct ServiceSettings {
    float block_current = 0;
    float battery_voltage = 0;
    float pulse_time = 0;
    float dropout_tio = 0;
    float dropout_ti1 = 0;
    float dropout_ti2 = 0;
    float reclose_reset_time = 0;
    float dropout_ts = 0;
    uint8_t reclose_cycles = 0;
    uint8_t unit_number = 36;
    uint16_t InputFlags = 0;  // WE3..WE7 active/not-blocked bits 0-8; bits 9-15 kept as received
    uint8_t harmonic2_factor = 1;
    uint8_t aux_flag_1 = 0, aux_flag_2 = 0, aux_flag_3 = 0;
    uint8_t high_current_enable = 0;
    uint8_t overvoltage_enable = 2;
    uint8_t ro_enable = 2;
    uint8_t auto_reset = 0;
    uint8_t service_option = 3;
    uint8_t clear_request_a = 0, events_clear = 0, criteria_clear = 0, clear_request_d = 0;
};

inline constexpr uint8_t kClearRequested = 0xAA;  // a clear byte the operator asks for
inline constexpr uint8_t kClearDone = 0xBB;       // the unit has cleared that register

// The program-wide records. Written by the response thread (answers) and the
// user-interface thread (collection from the panels); the system keeps no lock
// around them, the queue's one-exchange-at-a-time order keeps them apart.
extern ProtectionSettings protection;
extern ServiceSettings service;
extern char unit_name[11];           // Windows-1250 bytes, always zero-terminated
extern uint8_t service_option_copy;  // service_option as last received

// Flags kept with the records (32-bit words shared between threads).
extern std::atomic<uint32_t> settings_from_file;      // the records shown came from a file
extern std::atomic<uint32_t> service_read_done;       // a service record came from the unit
extern std::atomic<uint32_t> settings_write_pending;  // a protection write is queued and unanswered
extern std::atomic<uint32_t> service_panel_open;      // the service panel is shown
extern uint8_t file_unit_number;                      // unit number of the last settings file

// Puts every record and flag back to the state at start-up.
void resetSettingsToStartup();

// Takes the protection record of an answer 1 or 2 with TakeFromResponse (43, 55
// or 60 bytes by variant) and, for code 1, the 10 name bytes. Fields a variant
// does not send keep their values; a variant-2 unit's direction becomes 2.
void ParseSettingsResponse(uint8_t responseCode);

// Payload bytes an answer 1 or 2 must hold: the record of the variant it names
// (and for code 1 the name after it); an answer that ends before its variant
// byte needs at least that byte. Looks at the answer being dispatched.
size_t settingsAnswerLength(uint8_t responseCode);

// Payload bytes of a service record from a unit of protection.variant.
size_t serviceRecordLength();

// Takes a service record of an answer 0x0b or 10 (44 bytes for variant 1, 46
// from variant 2) and keeps the copy of service_option.
void takeServiceRecord();

// Takes the 10 name bytes of an answer 8 (or after a record of answer 1).
void takeUnitName();

// Appends the 58-byte protection write (command 2) for protection.bank.
void appendProtectionWrite();

// Appends the 48-byte service write (command 10).
void appendServiceWrite();

// Appends the 10 name bytes (command 8): the name buffer as it stands.
void appendUnitName();

// Appends the six BCD bytes of the set-clock command for a local time.
void appendDateTime(const std::tm& t);

// The year as the unit keeps it: 2000 and later less 2000, 1900-1999 less 1900.
int twoDigitYear(int year);
uint8_t toBcd(int value);

// Rounding by printing in decimal and parsing back.
double roundDecimals(double x, int decimals);
// A received value as the panel shows it at resolution 0.1 (decimals 1) or 0.01 (decimals 2).
double shownValue(double v, int decimals);

// Copies up to 10 characters of text into unit_name, zero-terminated. Bytes
// after the terminator keep what an earlier name left there.
void setUnitName(const char* text);

}  // namespace wirak
