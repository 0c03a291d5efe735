#include "settings/settings_printout.h"

#include <cstdarg>
#include <cstdio>

#include "contract/feature.h"
#include "engine/operator.h"
#include "platform/cp1250.h"
#include "platform/i18n.h"
#include "platform/xdg_dirs.h"
#include "runtime/runtime.h"
#include "ui/main_panel.h"

namespace wirak {

namespace {

constexpr const char* kPrintTitle = N_("Nastawy - Wirak -");
constexpr const char* kScratchFile =
    "Ptmp.pzd";  // the panel image of the printer step, in the scratch folder; never read

void appendf(std::string& out, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

// A byte with the texts of 0, 1 and any other value.
const char* byName(uint8_t value, const char* zero, const char* one, const char* other) {
    return value == 0 ? zero : value == 1 ? one : other;
}

bool bit(uint16_t flags, int n) {
    return (flags >> n) & 1;
}

void appendProtection(std::string& out, const PrintoutValues& v) {
    appendf(out, tr(" Przekładnik Pradowy      = %.1f\n"), v.ct_ratio);
    appendf(out, tr(" Przekładnik Nap.         = %.1f\n"), v.vt_ratio);
    appendf(out, tr(" Stan Rozłacznika.ts[ s ] = %.1f\n\n"), v.switch_state_time);
    appendf(out, tr(" Zab. U>            [ V ] = %.1f\n\n"), v.overvoltage);
    appendf(out, tr(" Prąd  Io>          [ A ] = %.1f\n"), v.earth_current);
    appendf(out, tr(" Czas opz. to>      [ s ] = %.1f\n\n"), v.earth_delay);
    appendf(out, tr(" Prąd  I>>           [ A ] = %.1f\n"), v.high_current);
    appendf(out, tr(" Czas opz. t>>      [ s ] = %.2f\n\n"), v.high_current_delay);
    appendf(out, tr(" Prąd  I>            [ A ] = %.1f\n"), v.overcurrent);
    appendf(out, tr(" Czas opz. t>       [ s ] = %.2f\n\n"), v.overcurrent_delay);
    appendf(out, tr(" Asymetria  Ia>     [ %c ] = %.1f\n"), '%', v.asymmetry);
    appendf(out, tr(" Czas opz. ta>      [ s ] = %.1f\n\n"), v.asymmetry_delay);
    appendf(out, tr(" Nap. Uo>           [ V ] = %.1f\n"), v.residual_voltage);
    out += byName(v.ro_direction, tr(" Zab. Kierunkowe Ro    = Ro<\n\n"),
                  tr(" Zab. Kierunkowe Ro    = Ro>\n\n"), tr(" Zab. Kierunkowe Ro    = ???\n\n"));
}

// One input: its active state and, but for WE5, its blocking (a clear bit is blocked).
void appendInput(std::string& out, uint16_t flags, int activeBit, const char* activeLine,
                 const char* blockedLine, const char* freeLine) {
    appendf(out, activeLine, bit(flags, activeBit) ? 1 : 0);
    out += bit(flags, activeBit + 1) ? freeLine : blockedLine;
}

void appendService(std::string& out, const PrintoutValues& v) {
    const ServiceSettings& s = v.service;
    out += tr("\n\n  ==========  Nastawy Serwisowe  ==========\n\n");
    out += s.high_current_enable == 0 ? tr(" Blokada Zab.I>>       = TAK\n\n")
                                      : tr(" Blokada Zab.I>>       = NIE\n\n");
    out += byName(s.overvoltage_enable, tr(" Blokada Zab.U>        = TAK\n\n"),
                  tr(" Blokada Zab.U>        = NIE\n\n"), tr(" Blokada Zab.U>        = ???\n\n"));
    out += byName(s.ro_enable, tr(" Blokada Zab.Ro        = TAK\n\n"),
                  tr(" Blokada Zab.Ro        = NIE\n\n"), tr(" Blokada Zab.Ro        = ???\n\n"));
    appendf(out, tr(" Prąd Iblok     [ A ] = %.1f\n"), s.block_current);
    appendf(out, tr(" Nap.Zn.Akum.   [ V ] = %.1f\n"), s.battery_voltage);
    appendf(out, tr(" Czas imp.Twd   [ s ] = %.1f\n"), s.pulse_time);
    appendf(out, tr(" Czas KasSPZ    [ s ] = %.1f\n\n"), s.reclose_reset_time);
    appendf(out, tr(" Czas odp.Tio   [ s ] = %.2f\n"), s.dropout_tio);
    appendf(out, tr(" Czas odp.Ti>   [ s ] = %.2f\n"), s.dropout_ti1);
    appendf(out, tr(" Czas odp.Ti>>  [ s ] = %.2f\n"), s.dropout_ti2);
    appendf(out, tr(" Czas odp.Ts    [ s ] = %.2f\n\n"), s.dropout_ts);
    appendf(out, tr(" Wsp. hamowania 2h    = %d\n\n"), s.harmonic2_factor);
    const uint16_t f = s.InputFlags;
    appendInput(out, f, 0, tr(" Stan Aktywny WE3     = %d\n"),
                tr(" Blokada WE3           = TAK\n\n"), tr(" Blokada WE3           = NIE\n\n"));
    appendInput(out, f, 2, tr(" Stan Aktywny WE4     = %d\n"),
                tr(" Blokada WE4           = TAK\n\n"), tr(" Blokada WE4           = NIE\n\n"));
    appendf(out, tr(" Stan Aktywny WE5      = %d\n"), bit(f, 4) ? 1 : 0);
    out += tr(" Sterowanie Lokalne\n\n");
    appendInput(out, f, 5, tr(" Stan Aktywny WE6     = %d\n"),
                tr(" Blokada WE6           = TAK\n\n"), tr(" Blokada WE6           = NIE\n\n"));
    appendInput(out, f, 7, tr(" Stan Aktywny WE7     = %d\n"),
                tr(" Blokada WE7           = TAK\n\n"), tr(" Blokada WE7           = NIE\n\n"));
    appendf(out, tr(" Liczba Cykli SPZ     = %d\n"), s.reclose_cycles);
    appendf(out, tr(" Numer - Wirak -       = %d\n"), v.unitNumber);
    out += s.auto_reset != 0 ? tr(" Automatyczne kas. Dzi = TAK\n\n")
                             : tr(" Automatyczne kas. Dzi = NIE\n\n");
}

// The name as the printout takes it: the first 10 characters of the box's first line.
std::string printedName() {
    std::string bytes = utf8ToCp1250(runtime().getFirstLine(mainPanel(), kMainName));
    if (bytes.size() > 10) bytes.resize(10);
    return cp1250ToUtf8(bytes);
}

PrintoutValues valuesOnPanels() {
    const Runtime& rt = runtime();
    const auto panel = mainPanel();
    PrintoutValues v;
    v.name = printedName();
    // The label of the item that stands for the record's bank.
    runtime().setValue(panel, kMainBank, protection.bank);
    v.bankLabel = rt.getRingLabel(panel, kMainBank, rt.getRingIndex(panel, kMainBank));
    v.fromFile = settings_from_file != 0;
    v.withService = settings_from_file != 0 || service_read_done != 0;
    v.ct_ratio = rt.getValue(panel, kMainCtRatio);
    v.vt_ratio = rt.getValue(panel, kMainVtRatio);
    v.switch_state_time = rt.getValue(panel, kMainSwitchStateTime);
    v.overvoltage = rt.getValue(panel, kMainOvervoltage);
    v.earth_current = rt.getValue(panel, kMainEarthCurrent);
    v.earth_delay = rt.getValue(panel, kMainEarthDelay);
    v.high_current = rt.getValue(panel, kMainHighCurrent);
    v.high_current_delay = rt.getValue(panel, kMainHighCurrentDelay);
    v.overcurrent = rt.getValue(panel, kMainOvercurrent);
    v.overcurrent_delay = rt.getValue(panel, kMainOvercurrentDelay);
    v.asymmetry = rt.getValue(panel, kMainAsymmetry);
    v.asymmetry_delay = rt.getValue(panel, kMainAsymmetryDelay);
    v.residual_voltage = rt.getValue(panel, kMainResidualVoltage);
    // The direction as the ring shows it; "???" keeps the byte the unit sent.
    const int direction = rt.getInt(panel, kMainRoDirection);
    if (direction == 0 || direction == 1) protection.ro_direction = static_cast<uint8_t>(direction);
    v.ro_direction = protection.ro_direction;
    v.service = service;
    v.unitNumber = settings_from_file ? file_unit_number : service.unit_number;
    return v;
}

}  // namespace

// The printout is for the operator: in the operator's language.
std::string settingsPrintout(const PrintoutValues& v) {
    std::string out;
    appendf(out,
            v.fromFile
                ? tr("\n\n  ========== Odczyt Nastaw - Wirak - /%s %s/ z Pliku ==========\n\n")
                : tr("\n\n  ========== Nastawy - Wirak - /%s %s/ ==========\n\n"),
            v.name.c_str(), tr(v.bankLabel.c_str()));
    appendProtection(out, v);
    if (v.withService) appendService(out, v);
    return out;
}

int drukuj_nst(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    // The printer is chosen in the dialog of the panel printout.
    const int chosen =
        runtime().printPanel(mainPanel(), {kPrintTitle, scratchFilePath(kScratchFile), true});
    if (chosen == kPrintCancelled) return 0;
    if (runtime().printTextBuffer(settingsPrintout(valuesOnPanels()), kPrintTitle) < 0)
        ShowMessage(N_("Uwaga"), N_("--- Błąd Wydruku ---"));
    return 0;
}

}  // namespace wirak
