#include "settings/settings_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "contract/feature.h"
#include "engine/operator.h"
#include "platform/atomic_file.h"
#include "platform/cp1250.h"
#include "platform/i18n.h"
#include "platform/regular_file.h"
#include "runtime/runtime.h"
#include "settings/service_settings.h"
#include "settings/settings_panel.h"
#include "settings/settings_record.h"
#include "settings/settings_source.h"
#include "settings/unit_reported.h"
#include "ui/main_panel.h"
#include "ui/service_panel.h"

namespace wirak {

float SettingsImage[kSettingsSlots] = {};

namespace {

constexpr const char* kFileTitle = N_("Komunikat - Wirak -");
constexpr const char* kReadErrorText = N_(" Błąd odczytu danych z Pliku !!!");
constexpr const char* kWriteErrorText = N_(" Błąd zapisu danych do Pliku !!!");
constexpr const char* kLoadedTitle = N_("Komunikat");
constexpr const char* kLoadedText = N_(" Odczyt danych z pliku - poprawny");
// A file whose values did not all fit the program: the load took the nearest it
// could and names each one, as "label = the file's value -> what is shown".
constexpr const char* kChangedText = N_(" Odczyt danych z pliku - zmieniono wartości:");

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
    MainPanelControl control;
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

// Slots 22-28: service values taken into the record as stored (within the range
// of the control that shows them).
struct ServiceFloatSlot {
    float ServiceSettings::*field;
    ServicePanelControl control;
};
constexpr ServiceFloatSlot kServiceFloatSlots[] = {
    {&ServiceSettings::block_current, kServiceBlockCurrent},
    {&ServiceSettings::pulse_time, kServicePulseTime},
    {&ServiceSettings::reclose_reset_time, kServiceRecloseResetTime},
    {&ServiceSettings::dropout_tio, kServiceDropoutTio},
    {&ServiceSettings::dropout_ti1, kServiceDropoutTi1},
    {&ServiceSettings::dropout_ti2, kServiceDropoutTi2},
    {&ServiceSettings::dropout_ts, kServiceDropoutTs},
};
constexpr int kServiceFloatSlot = 22;

constexpr uint8_t ServiceSettings::*kAuxFields[] = {
    &ServiceSettings::aux_flag_1, &ServiceSettings::aux_flag_2, &ServiceSettings::aux_flag_3};
constexpr ServicePanelControl kAuxControls[] = {kServiceAux1, kServiceAux2, kServiceAux3};

// The byte slots of the service record with the control that names them.
struct ServiceByteSlot {
    uint8_t ServiceSettings::*field;
    int slot;
    ServicePanelControl control;
};
constexpr ServiceByteSlot kServiceByteSlots[] = {
    {&ServiceSettings::reclose_cycles, kRecloseCyclesSlot, kServiceRecloseCycles},
    {&ServiceSettings::service_option, kServiceOptionSlot, kServiceOption},
    {&ServiceSettings::harmonic2_factor, kHarmonic2Slot, kServiceHarmonic2},
    {&ServiceSettings::high_current_enable, kHighCurrentEnableSlot, kServiceHighCurrentBlock},
    {&ServiceSettings::overvoltage_enable, kOvervoltageEnableSlot, kServiceOvervoltageBlock},
};

// What a load had to change, one line per value.
using LoadChanges = std::vector<std::string>;

std::string fileValueText(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", static_cast<double>(v));
    return text;
}

void noteChange(LoadChanges& changes, const std::string& label, float from, const std::string& to) {
    // Shown to the operator: the control's label and a word value in the language.
    changes.push_back("  " + tr(label) + " = " + fileValueText(from) + " -> " + tr(to));
}

// A byte slot: a whole number 0-255 is taken as it is; anything else is taken as
// the low byte of its truncated value and named.
uint8_t loadedByte(float v, const std::string& label, LoadChanges& changes) {
    const uint8_t b = lowByte(v);
    if (v != static_cast<float>(b)) noteChange(changes, label, v, std::to_string(b));
    return b;
}

std::string serviceLabel(ServicePanelControl control) {
    return runtime().label(servicePanel, control);
}

// The value a numeric control of the service panel holds for v: v within its range.
float withinServiceControl(ServicePanelControl control, float v, LoadChanges& changes) {
    const auto panel = servicePanel.load();
    runtime().setValue(panel, control, v);
    const double held = runtime().getValue(panel, control);
    if (held == static_cast<double>(v)) return v;
    noteChange(changes, serviceLabel(control), v, runtime().getText(panel, control));
    return static_cast<float>(held);
}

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

// A value into a main-panel control at the resolution it is loaded with; a value
// beyond the control's range is named with what the control took.
void loadMainValue(MainPanelControl control, float v, int decimals, LoadChanges& changes) {
    const double wanted = loadedValue(v, decimals);
    runtime().setValue(mainPanel(), control, wanted);
    if (runtime().getValue(mainPanel(), control) != wanted)
        noteChange(changes, runtime().label(mainPanel(), control), v,
                   runtime().getText(mainPanel(), control));
}

// Slots 10-21 into the main panel's controls; the record takes them at the next collection.
void loadProtectionValues(const float* image, LoadChanges& changes) {
    int slot = kProtectionSlot;
    for (const ProtectionSlot& p : kProtectionSlots)
        loadMainValue(p.control, image[slot++], p.loadDecimals, changes);
}

bool isVariant2File(const float* image) {
    return image[kResidualSlot] < kResidualOfVariant3;
}

// The bank the file's settings belong to: 1 or 2, else bank 1.
void loadBank(float v, LoadChanges& changes) {
    protection.bank = v == 2.0f ? 2 : 1;
    runtime().setValue(mainPanel(), kMainBank, protection.bank);
    if (v != static_cast<float>(protection.bank))
        noteChange(changes, runtime().label(mainPanel(), kMainBank), v,
                   runtime().getText(mainPanel(), kMainBank));
}

// An input flag is stored as -1.0 (set) or 0.0; 1.0 sets it too. Any other value
// gives the lowest bit of its truncated value, and is named as its toggle shows it.
bool loadedFlag(float v, int bit, LoadChanges& changes) {
    // Bits 1, 3, 6 and 8 say "not blocked": their toggles read NIE when set.
    constexpr bool kBlockingBit[kInputFlagBits] = {false, true, false, true, false,
                                                   false, true, false, true};
    const bool set = (lowByte(v) & 1) != 0;
    if (v != -1.0f && v != 0.0f && v != 1.0f) {
        const bool blocking = kBlockingBit[bit];
        const ServicePanelControl frame =
            blocking ? kServiceFrameInputBlocking : kServiceFrameInputs;
        noteChange(changes,
                   tr(serviceLabel(frame)) + " " + tr(serviceLabel(kServiceInputToggles[bit])), v,
                   blocking ? (set ? N_("NIE") : N_("TAK")) : (set ? "1" : "0"));
    }
    return set;
}

void loadServiceValues(const float* image, LoadChanges& changes) {
    ServiceSettings& s = service;
    int slot = kServiceFloatSlot;
    for (const ServiceFloatSlot& f : kServiceFloatSlots)
        s.*f.field = withinServiceControl(f.control, image[slot++], changes);
    for (const ServiceByteSlot& b : kServiceByteSlots)
        s.*b.field = loadedByte(image[b.slot], serviceLabel(b.control), changes);
    file_unit_number =
        loadedByte(image[kUnitNumberSlot], serviceLabel(kServiceUnitNumber), changes);
    for (int i = 0; i < 3; ++i)
        s.*kAuxFields[i] = loadedByte(image[kAuxSlot + i], serviceLabel(kAuxControls[i]), changes);
    loadBank(image[kBankSlot], changes);
    s.battery_voltage = withinServiceControl(kServiceBatteryVoltage, image[kBatterySlot], changes);
    uint16_t flags = s.InputFlags & 0xFE00;
    for (int bit = 0; bit < kInputFlagBits; ++bit)
        flags |=
            static_cast<uint16_t>(loadedFlag(image[kInputFlagsSlot + bit], bit, changes) << bit);
    s.InputFlags = flags;
    // A variant-2 file has no Ro protection: its slot is not taken (see below).
    if (!isVariant2File(image))
        s.ro_enable = loadedByte(image[kRoEnableSlot], serviceLabel(kServiceRoBlock), changes);
}

// Slot 50 tells a variant-2 file (no residual voltage) from a later one.
void loadVariantValues(const float* image, LoadChanges& changes) {
    if (isVariant2File(image)) {
        service.ro_enable = 2;
        protection.ro_direction = 2;
        runtime().setText(mainPanel(), kMainVariant, "2");
        runtime().setValue(mainPanel(), kMainRoDirection, 2);
        return;
    }
    runtime().setText(mainPanel(), kMainVariant, "3");
    loadMainValue(kMainResidualVoltage, image[kResidualSlot], 1, changes);
    const float direction = image[kDirectionSlot];
    runtime().setValue(mainPanel(), kMainRoDirection,
                       direction == 0.0f || direction == 1.0f ? lowByte(direction) : 2);
    if (direction != 0.0f && direction != 1.0f)
        noteChange(changes, runtime().label(mainPanel(), kMainRoDirection), direction,
                   runtime().getText(mainPanel(), kMainRoDirection));
    const float autoReset = image[kAutoResetSlot];
    service.auto_reset = autoReset == 1.0f ? 1 : 0;
    if (autoReset != 0.0f && autoReset != 1.0f)
        noteChange(changes, serviceLabel(kServiceAutoReset), autoReset, "0");
}

// The name, one character code per slot.
void loadName(const float* image, LoadChanges& changes) {
    const std::string label = runtime().label(mainPanel(), kMainName);
    for (int i = 0; i < 10; ++i)
        unit_name[i] = static_cast<char>(loadedByte(
            image[kNameSlot + i], label + " (znak " + std::to_string(i + 1) + ")", changes));
    unit_name[10] = 0;
}

std::string loadMessage(const LoadChanges& changes) {
    if (changes.empty()) return kLoadedText;
    std::string text = tr(kChangedText);
    for (const std::string& line : changes) text += "\n" + line;
    return text;
}

// Shows the image SettingsImage now holds, as read from a file.
void showLoadedImage(const std::string& fileName) {
    const float* image = SettingsImage;
    DimSettingsControls();
    settings_from_file = 1;
    // The unit was never asked about these values: a write says so.
    forgetReported();
    runtime().setValue(mainPanel(), kMainFileLed, 1);
    service_read_done = 0;
    runtime().resetTextBox(mainPanel(), kMainName, "");
    LoadChanges changes;
    loadName(image, changes);
    runtime().resetTextBox(mainPanel(), kMainName, cp1250ToUtf8(unit_name));
    loadProtectionValues(image, changes);
    loadServiceValues(image, changes);
    loadVariantValues(image, changes);
    // The service panel takes the file's record even while it is closed, so that
    // the next collection (a write, a save) keeps the file's values.
    if (service_panel_open) DimServiceControls();
    ShowServiceSettings();
    confirmShownSettings(true);
    noteSettingsFromFile(fileName);
    ShowMessage(kLoadedTitle, loadMessage(changes));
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
    for (const ServiceFloatSlot& f : kServiceFloatSlots) image[slot++] = s.*f.field;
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
    if (runtime().saveFilePopup(N_("Zapis Nast. - Wrakl"),
                                runtime().getFirstLine(mainPanel(), kMainName) + ".nst", "*.nst",
                                FileDialogButton::Ok, &path) != SaveChoice::Write)
        return 0;
    std::string error;
    if (!writeSettingsFile(path, &error))
        ShowMessage(kFileTitle, tr(kWriteErrorText) + ("\n" + error));  // names the file
    return 0;
}

int odczyt_nst_plik(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    std::string path;
    if (runtime().openFilePopup(N_("Odczyt Nastawienia - Wirak"), "*.nst", &path) ==
        FileSelection::Cancelled)
        return 0;
    // A file that is refused changes nothing, not even the image's slots 53-123.
    std::string bytes, problem;
    if (!readFile(path, &bytes, &problem)) {
        ShowMessage(kFileTitle, tr(kReadErrorText) + ("\n" + path + ": " + tr(problem)));
        return 0;
    }
    // Read aside first: the operator may still keep the values edited on the panels.
    float loaded[kSettingsSlots];
    if (!readSettingsFileBytes(bytes, loaded)) {
        ShowMessage(kFileTitle, kReadErrorText);
        return 0;
    }
    if (!dropUnwrittenChanges()) return 0;
    std::memcpy(SettingsImage, loaded, sizeof loaded);
    showLoadedImage(fileNameOf(path));
    return 0;
}

}  // namespace wirak
