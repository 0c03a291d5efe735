#include "settings/settings_file.h"

#include <cmath>
#include <cstring>

#include "app/contract/feature.h"
#include "app/runtime/ui_runtime.h"
#include "engine/ui.h"
#include "platform/atomic_file.h"
#include "platform/cp1250.h"
#include "platform/regular_file.h"
#include "settings/service_settings.h"
#include "settings/settings_panel.h"
#include "settings/settings_record.h"
#include "settings/settings_source.h"
#include "ui/main_panel.h"

namespace wirak {

float SettingsImage[kSettingsSlots] = {};

namespace {

constexpr const char* kFileTitle = "Komunikat - Wirak -";
constexpr const char* kReadErrorText = " Błąd odczytu danych z Pliku !!!";
constexpr const char* kWriteErrorText = " Błąd zapisu danych do Pliku !!!";
constexpr const char* kLoadedTitle = "Komunikat";
constexpr const char* kLoadedText = " Odczyt danych z pliku - poprawny";

// Slots of the image.
constexpr int kNameSlot = 0;  // 0-9
constexpr int kRecloseCyclesSlot = 29;
constexpr int kUnitNumberSlot = 30;
constexpr int kAuxSlot = 31;  // 31-33
constexpr int kBankSlot = 34;
constexpr int kServiceOptionSlot = 35;
constexpr int kBatterySlot = 36;
constexpr int kInputFlagsSlot = 37;  // 37-45, bits 0 to 8
constexpr int kHarmonic2Slot = 46;
constexpr int kHighCurrentEnableSlot = 47;
constexpr int kOvervoltageEnableSlot = 48;
constexpr int kRoEnableSlot = 49;
constexpr int kResidualSlot = 50;
constexpr int kDirectionSlot = 51;
constexpr int kAutoResetSlot = 52;
constexpr int kInputFlagBits = 9;

// Below this residual voltage a file is one of a variant-2 unit, which has no
// residual-voltage protection.
constexpr float kResidualOfVariant3 = 5.0f;

// Slots 10-21: the protection values, with the control a load puts them in and
// the decimals they are shown there with (a save writes the record's values).
struct ProtectionSlot {
    float ProtectionSettings::*field;
    int control;
    int loadDecimals;
};
constexpr ProtectionSlot kProtectionSlots[] = {
    {&ProtectionSettings::earth_current, kMainEarthCurrent, 1},           // 10
    {&ProtectionSettings::earth_delay, kMainEarthDelay, 1},               // 11
    {&ProtectionSettings::high_current, kMainHighCurrent, 1},             // 12
    {&ProtectionSettings::high_current_delay, kMainHighCurrentDelay, 2},  // 13
    {&ProtectionSettings::overcurrent, kMainOvercurrent, 1},              // 14
    {&ProtectionSettings::overcurrent_delay, kMainOvercurrentDelay, 2},   // 15
    {&ProtectionSettings::asymmetry, kMainAsymmetry, 1},                  // 16
    {&ProtectionSettings::asymmetry_delay, kMainAsymmetryDelay, 1},       // 17
    {&ProtectionSettings::ct_ratio, kMainCtRatio, 1},                     // 18
    {&ProtectionSettings::switch_state_time, kMainSwitchStateTime, 1},    // 19
    {&ProtectionSettings::vt_ratio, kMainVtRatio, 1},                     // 20
    {&ProtectionSettings::overvoltage, kMainOvervoltage, 1},              // 21
};
constexpr int kProtectionSlot = 10;

// Slots 22-28: service values taken into the record as stored.
constexpr float ServiceSettings::*kServiceFloatSlots[] = {
    &ServiceSettings::block_current,      &ServiceSettings::pulse_time,
    &ServiceSettings::reclose_reset_time, &ServiceSettings::dropout_tio,
    &ServiceSettings::dropout_ti1,        &ServiceSettings::dropout_ti2,
    &ServiceSettings::dropout_ts,
};
constexpr int kServiceFloatSlot = 22;

constexpr uint8_t ServiceSettings::*kAuxFields[] = {
    &ServiceSettings::aux_flag_1, &ServiceSettings::aux_flag_2, &ServiceSettings::aux_flag_3};

// A value as a load shows it: at 0.1 by printing 10·v without a fraction digit
// and dividing by 10, at 0.01 likewise with 100.
double loadedValue(float v, int decimals) {
    const double scale = decimals == 2 ? 100.0 : 10.0;
    return roundDecimals(scale * v, 0) / scale;
}

uint32_t littleEndian(const char* bytes) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[3])) << 24;
}

// Reads at most one byte more than a settings file has, enough to refuse a longer
// one, and only from a regular file; false with the reason in *problem (may be
// null) when the file cannot be read.
bool readFile(const std::string& path, std::string* bytes, std::string* problem = nullptr) {
    std::string why;
    const bool read = readRegularFile(path, kSettingsFileSize + 1, bytes, &why) != FileRead::Failed;
    if (problem) *problem = why;
    return read;
}

std::string fileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Slots 10-21 into the main panel's controls; the record takes them at the next collection.
void loadProtectionValues(const float* image) {
    int slot = kProtectionSlot;
    for (const ProtectionSlot& p : kProtectionSlots)
        ui().setValue(mainPanel(), p.control, loadedValue(image[slot++], p.loadDecimals));
}

void loadServiceValues(const float* image) {
    ServiceSettings& s = service;
    int slot = kServiceFloatSlot;
    for (float ServiceSettings::*field : kServiceFloatSlots) s.*field = image[slot++];
    s.reclose_cycles = lowByte(image[kRecloseCyclesSlot]);
    file_unit_number = lowByte(image[kUnitNumberSlot]);
    for (int i = 0; i < 3; ++i) s.*kAuxFields[i] = lowByte(image[kAuxSlot + i]);
    protection.bank = lowByte(image[kBankSlot]);
    ui().setValue(mainPanel(), kMainBank, protection.bank);
    s.service_option = lowByte(image[kServiceOptionSlot]);
    s.battery_voltage = lowByte(image[kBatterySlot]);
    uint16_t flags = s.InputFlags & 0xFE00;
    for (int bit = 0; bit < kInputFlagBits; ++bit)
        flags |= static_cast<uint16_t>((lowByte(image[kInputFlagsSlot + bit]) & 1) << bit);
    s.InputFlags = flags;
    s.harmonic2_factor = lowByte(image[kHarmonic2Slot]);
    s.high_current_enable = lowByte(image[kHighCurrentEnableSlot]);
    s.overvoltage_enable = lowByte(image[kOvervoltageEnableSlot]);
    s.ro_enable = lowByte(image[kRoEnableSlot]);
}

// Slot 50 tells a variant-2 file (no residual voltage) from a later one.
void loadVariantValues(const float* image) {
    if (image[kResidualSlot] < kResidualOfVariant3) {
        service.ro_enable = 2;
        protection.ro_direction = 2;
        ui().setText(mainPanel(), kMainVariant, "2");
        ui().setValue(mainPanel(), kMainRoDirection, 2);
        return;
    }
    ui().setText(mainPanel(), kMainVariant, "3");
    ui().setValue(mainPanel(), kMainResidualVoltage, loadedValue(image[kResidualSlot], 1));
    const uint8_t direction = lowByte(image[kDirectionSlot]);
    ui().setValue(mainPanel(), kMainRoDirection, direction <= 1 ? direction : 2);
    const uint8_t autoReset = lowByte(image[kAutoResetSlot]);
    service.auto_reset = autoReset > 1 ? 0 : autoReset;
}

// Shows the image SettingsImage now holds, as read from a file.
void showLoadedImage(const std::string& fileName) {
    const float* image = SettingsImage;
    DimSettingsControls();
    settings_from_file = 1;
    ui().setValue(mainPanel(), kMainFileLed, 1);
    service_read_done = 0;
    ui().resetTextBox(mainPanel(), kMainName, "");
    for (int i = 0; i < 10; ++i) unit_name[i] = static_cast<char>(lowByte(image[kNameSlot + i]));
    unit_name[10] = 0;
    ui().resetTextBox(mainPanel(), kMainName, cp1250ToUtf8(unit_name));
    loadProtectionValues(image);
    loadServiceValues(image);
    loadVariantValues(image);
    // The service panel takes the file's record even while it is closed, so that
    // the next collection (a write, a save) keeps the file's values.
    if (service_panel_open) DimServiceControls();
    ShowServiceSettings();
    noteSettingsFromFile(fileName);
    ShowMessage(kLoadedTitle, kLoadedText);
    UndimSettingsControls();
    if (service_panel_open) UndimServiceControls();
}

}  // namespace

uint8_t lowByte(float value) {
    // Out of the 32-bit range the value wraps as the integer's low bits would.
    double t = std::fmod(std::trunc(static_cast<double>(value)), 4294967296.0);
    if (t < 0) t += 4294967296.0;
    return static_cast<uint8_t>(static_cast<uint32_t>(t) & 0xFF);
}

float settingsChecksum(const float* slots) {
    float sum = 0.0f;
    for (int i = 0; i < kChecksumSlot; ++i) sum += slots[i];
    return sum;
}

void fillSettingsImage() {
    fillSettingsImageFrom(protection, service, unit_name, SettingsImage);
}

void fillSettingsImageFrom(const ProtectionSettings& protection, const ServiceSettings& s,
                           const char* name, float* image) {
    for (int i = 0; i < 10; ++i) image[kNameSlot + i] = static_cast<uint8_t>(name[i]);
    int slot = kProtectionSlot;
    for (const ProtectionSlot& p : kProtectionSlots) image[slot++] = protection.*p.field;
    slot = kServiceFloatSlot;
    for (float ServiceSettings::*field : kServiceFloatSlots) image[slot++] = s.*field;
    image[kRecloseCyclesSlot] = s.reclose_cycles;
    image[kUnitNumberSlot] = s.unit_number;
    for (int i = 0; i < 3; ++i) image[kAuxSlot + i] = s.*kAuxFields[i];
    image[kBankSlot] = protection.bank;
    image[kServiceOptionSlot] = s.service_option;
    image[kBatterySlot] = s.battery_voltage;
    for (int bit = 0; bit < kInputFlagBits; ++bit)
        image[kInputFlagsSlot + bit] = (s.InputFlags >> bit) & 1 ? -1.0f : 0.0f;
    image[kHarmonic2Slot] = s.harmonic2_factor;
    image[kHighCurrentEnableSlot] = s.high_current_enable;
    image[kOvervoltageEnableSlot] = s.overvoltage_enable;
    image[kRoEnableSlot] = s.ro_enable;
    image[kResidualSlot] = protection.residual_voltage;
    image[kDirectionSlot] = protection.ro_direction;
    image[kAutoResetSlot] = s.auto_reset;
}

std::string settingsFileBytes(const float* slots) {
    std::string bytes(kSettingsFileSize, '\0');
    for (int i = 0; i < kSettingsSlots; ++i) {
        uint32_t raw;
        std::memcpy(&raw, &slots[i], 4);
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<char>(raw >> (8 * b));
    }
    return bytes;
}

bool readSettingsFileBytes(std::string_view bytes, float* slots) {
    if (bytes.size() != kSettingsFileSize) return false;
    float read[kSettingsSlots];
    for (int i = 0; i < kSettingsSlots; ++i) {
        const uint32_t raw = littleEndian(bytes.data() + i * 4);
        std::memcpy(&read[i], &raw, 4);
        // An infinity would pass the checksum and has no byte or number to give.
        if (!std::isfinite(read[i])) return false;
    }
    if (read[kChecksumSlot] != settingsChecksum(read)) return false;
    std::memcpy(slots, read, sizeof read);
    return true;
}

bool readSettingsFile(const std::string& path, float* slots) {
    std::string bytes;
    return readFile(path, &bytes) && readSettingsFileBytes(bytes, slots);
}

bool writeSettingsFile(const std::string& path, std::string* error) {
    SettingsImage[kChecksumSlot] = settingsChecksum(SettingsImage);
    return writeFileAtomically(path, settingsFileBytes(SettingsImage), error);
}

int zapis_nst_plik(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    CollectSettings();
    std::string path;
    if (ui().saveFilePopup("Zapis Nast. - Wrakl",
                           ui().getFirstLine(mainPanel(), kMainName) + ".nst", "*.nst",
                           FileDialogButton::Ok, &path) != SaveChoice::Write)
        return 0;
    std::string error;
    if (!writeSettingsFile(path, &error))
        ShowMessage(kFileTitle, std::string(kWriteErrorText) + "\n" + error);  // names the file
    return 0;
}

int odczyt_nst_plik(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    FileSelectRequest request;
    request.mode = FileDialogMode::Open;
    request.title = "Odczyt Nastawienia - Wirak";
    request.proposedName = "*.nst";
    request.defaultPattern = "*.nst";
    request.filterList = "*.nst";
    request.button = FileDialogButton::Load;
    std::string path;
    if (ui().fileSelectPopup(request, &path) == FileSelection::Cancelled) return 0;
    // A file that is refused changes nothing, not even the image's slots 53-123.
    std::string bytes, problem;
    if (!readFile(path, &bytes, &problem)) {
        ShowMessage(kFileTitle, std::string(kReadErrorText) + "\n" + path + ": " + problem);
        return 0;
    }
    if (!readSettingsFileBytes(bytes, SettingsImage)) {
        ShowMessage(kFileTitle, kReadErrorText);
        return 0;
    }
    showLoadedImage(fileNameOf(path));
    return 0;
}

}  // namespace wirak
