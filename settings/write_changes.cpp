/*
 * Builds the operator's lines of text about a write: before it, what would change in the unit, and
 * after it, what the unit's answer holds otherwise than sent. The question builders fetch the last
 * reported record, walk the field tables and add a line per difference, or a line per value when
 * nothing was reported. The functions for the answer walk the same tables but compare the sent
 * record with the answered one and do not touch the reported values. The tables therefore decide
 * which fields are mentioned, in which order, at which resolution and from which unit variant.
 */
#include "settings/write_changes.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/i18n.h"
#include "runtime/runtime.h"
#include "settings/unit_reported.h"
#include "ui/service_panel.h"

namespace wirak {

namespace {

// Goes to the popup as it stands, without tr here, unlike the text of the box.
constexpr const char* kTitle = N_("Zapis do Wiraka");

// A panel label "Prąd I> [A]" split into the label and its unit of measure, in
// the operator's language.
struct Label {
    std::string text;
    std::string unit;
};

// The last " [" starts the unit of measure. For a label ending in " [A]", size - open is 4, and
// taking off 3 for the space and both brackets leaves the one character "A". A label without a
// closing bracket, such as the current transformer's, comes back whole with an empty unit. The
// npos test comes first, so back() is not called on an empty string.
Label splitLabel(const char* polish) {
    const std::string whole = tr(polish);
    const size_t open = whole.rfind(" [");
    if (open == std::string::npos || whole.back() != ']') return {whole, {}};
    return {whole.substr(0, open), whole.substr(open + 2, whole.size() - open - 3)};
}

// A value of a record: its label, the resolution the unit keeps it at, the one
// the write sends, and the lowest variant that has it.
template <class Record>
struct FloatField {
    const char* label;
    float Record::*field;
    int keptDecimals;
    int writtenDecimals;
    uint8_t variant;
};

// The order here is the order of the lines. Where writtenDecimals is below keptDecimals, as for
// asymmetry (1 kept, 0 written), a write can alter a value the operator left alone, and addFloat
// then gives the resolution as the reason.
constexpr FloatField<ProtectionSettings> kProtectionFields[] = {
    {N_("Prąd Io> [A]"), &ProtectionSettings::earth_current, 1, 1, 1},
    {N_("Czas opz. to> [s]"), &ProtectionSettings::earth_delay, 1, 1, 1},
    {N_("Prąd I> [A]"), &ProtectionSettings::overcurrent, 1, 1, 1},
    {N_("Czas opz. t> [s]"), &ProtectionSettings::overcurrent_delay, 2, 2, 1},
    {N_("Prąd I>> [A]"), &ProtectionSettings::high_current, 1, 1, 1},
    {N_("Czas opz. t>> [s]"), &ProtectionSettings::high_current_delay, 2, 2, 1},
    {N_("Asymetria Ia> [%]"), &ProtectionSettings::asymmetry, 1, 0, 1},
    {N_("Czas opz. ta> [s]"), &ProtectionSettings::asymmetry_delay, 2, 1, 1},
    {N_("Przekładnik prądowy"), &ProtectionSettings::ct_ratio, 2, 1, 1},
    {N_("Stan rozłącznika ts [s]"), &ProtectionSettings::switch_state_time, 2, 1, 1},
    {N_("Zab. U> [V]"), &ProtectionSettings::overvoltage, 2, 1, 2},
    {N_("Przekładnik napięciowy"), &ProtectionSettings::vt_ratio, 2, 1, 2},
    {N_("Nap. Uo> [V]"), &ProtectionSettings::residual_voltage, 2, 1, 3},
};
// The direction is a byte shown as text, so it has no row in the float table and its variant is
// checked by hand in both protection functions.
constexpr uint8_t kDirectionVariant = 3;

// The loops over this table do not look at the variant, so a row added here is shown for each
// unit. Kept and written decimals are equal throughout, so addFloat gives no rounding reason for
// these fields.
constexpr FloatField<ServiceSettings> kServiceFloats[] = {
    {N_("Prąd Iblok [A]"), &ServiceSettings::block_current, 1, 1, 1},
    {N_("Nap. zn. akum. [V]"), &ServiceSettings::battery_voltage, 1, 1, 1},
    {N_("Czas imp. Twd [s]"), &ServiceSettings::pulse_time, 1, 1, 1},
    {N_("Czas kas. SPZ [s]"), &ServiceSettings::reclose_reset_time, 1, 1, 1},
    {N_("Czas odp. Tio [s]"), &ServiceSettings::dropout_tio, 2, 2, 1},
    {N_("Czas odp. Ti> [s]"), &ServiceSettings::dropout_ti1, 2, 2, 1},
    {N_("Czas odp. Ti>> [s]"), &ServiceSettings::dropout_ti2, 2, 2, 1},
    {N_("Czas odp. Ts [s]"), &ServiceSettings::dropout_ts, 2, 2, 1},
};

// A byte of the service record and how it reads.
enum class ByteKind { Number, Blocking };
struct ByteField {
    const char* label;
    uint8_t ServiceSettings::*field;
    ByteKind kind;
    uint8_t variant;
};
// Here the variant does count: both loops over the table skip a row whose variant is above the
// unit's.
constexpr ByteField kServiceBytes[] = {
    {N_("Liczba cykli SPZ"), &ServiceSettings::reclose_cycles, ByteKind::Number, 1},
    {N_("Wsp. hamowania 2h"), &ServiceSettings::harmonic2_factor, ByteKind::Number, 1},
    {N_("Opcja serwisowa"), &ServiceSettings::service_option, ByteKind::Number, 1},
    {N_("Automatyczne kas. Dzi"), &ServiceSettings::auto_reset, ByteKind::Number, 2},
    {N_("Blokada Zab. I>>"), &ServiceSettings::high_current_enable, ByteKind::Blocking, 1},
    {N_("Blokada Zab. U>"), &ServiceSettings::overvoltage_enable, ByteKind::Blocking, 2},
    {N_("Blokada Zab. Ro"), &ServiceSettings::ro_enable, ByteKind::Blocking, 3},
    {N_("Flaga 1"), &ServiceSettings::aux_flag_1, ByteKind::Number, 1},
    {N_("Flaga 2"), &ServiceSettings::aux_flag_2, ByteKind::Number, 1},
};

// The inputs' bits 0-8 of InputFlags: an active state, or a blocking bit (clear is "TAK").
struct InputBit {
    const char* label;
    bool blocking;
};
// The position in this array is the bit number in InputFlags, so rows must not be reordered or
// left out: WE5 is bit 4, WE6 has bits 5 and 6, WE7 has bits 7 and 8.
constexpr InputBit kInputBits[] = {
    {N_("Stan Aktywny WE3"), false}, {N_("Blokada WE3"), true},
    {N_("Stan Aktywny WE4"), false}, {N_("Blokada WE4"), true},
    {N_("Stan Aktywny WE5"), false}, {N_("Stan Aktywny WE6"), false},
    {N_("Blokada WE6"), true},       {N_("Stan Aktywny WE7"), false},
    {N_("Blokada WE7"), true},
};

// The register clears, each a line of its own when asked for.
struct ClearField {
    const char* label;
    uint8_t ServiceSettings::*field;
};
constexpr ClearField kClears[] = {
    {N_("Kasuj rejestr zdarzeń"), &ServiceSettings::events_clear},
    {N_("Kasuj rejestr kryteriów"), &ServiceSettings::criteria_clear},
    {N_("Kasowanie A"), &ServiceSettings::clear_request_a},
    {N_("Kasowanie D"), &ServiceSettings::clear_request_d},
};

// The smallest step at a number of decimals: 2 with unit "s" gives 10^-2, that is 0.01 s, and 0
// with "%" gives "1 %".
std::string resolutionText(int decimals, const std::string& unit) {
    std::string text = decimals == 0 ? "1" : valueText(std::pow(10.0, -decimals), decimals, {});
    return unit.empty() ? text : text + " " + unit;
}

// One float of a write: a line when it changes, or (nothing read) what goes out.
template <class Record>
void addFloat(const FloatField<Record>& f, const Record* old, const Record& next,
              std::vector<std::string>& lines) {
    const Label label = splitLabel(f.label);
    const float value = next.*f.field;
    const std::string written = valueText(value, f.writtenDecimals, label.unit);
    if (old == nullptr) {
        lines.push_back(writtenLine(label.text, written));
        return;
    }
    const float before = old->*f.field;
    // An exact comparison: any difference between the reported float and the one to be sent makes
    // a line, even one that comes only from the coarser resolution of the write.
    if (before == value) return;
    // The operator left it alone when it is the unit's value at the write's resolution.
    const bool onlyRounded =
        static_cast<float>(roundDecimals(before, f.writtenDecimals)) == value &&
        f.writtenDecimals < f.keptDecimals;
    // Take an asymmetry reported as 12.4 and written without decimals: if 12 goes out, it equals
    // the rounded old value, and the line explains itself with the resolution "1 %". If 15 goes
    // out, the operator changed it and the reason stays empty. The second condition keeps the
    // reason away from fields written as finely as they are kept.
    const std::string why = onlyRounded ? format(tr("zapis z rozdzielczością %1"),
                                                 resolutionText(f.writtenDecimals, label.unit))
                                        : std::string{};
    lines.push_back(
        changeLine(label.text, valueText(before, f.keptDecimals, label.unit), written, why));
}

std::string directionText(uint8_t direction) {
    return direction == 0 ? "Ro<" : direction == 1 ? "Ro>" : "???";
}

std::string byteText(const ByteField& f, uint8_t value) {
    if (f.kind == ByteKind::Number) return std::to_string(value);
    return value == kBlockingYes ? tr("TAK") : value == kBlockingNo ? tr("NIE") : "???";
}

// The two kinds of bit read in opposite senses: a set state bit is "1", while a set blocking bit
// is "NIE".
std::string inputText(const InputBit& b, bool set) {
    if (!b.blocking) return set ? "1" : "0";
    return set ? tr("NIE") : tr("TAK");
}

// A line for a value shown as text: changed, or (nothing read) written.
void addText(const std::string& label, const std::optional<std::string>& old,
             const std::string& next, std::vector<std::string>& lines) {
    if (!old)
        lines.push_back(writtenLine(label, next));
    else if (*old != next)
        lines.push_back(changeLine(label, *old, next));
}

// The unit's value comes before the sent one, the reverse of the sent-then-answered order in which
// the calling functions take their records.
std::string takenLine(const std::string& label, const std::string& taken, const std::string& sent) {
    return format(tr("%1 : jednostka przyjęła %2 zamiast %3"), label, taken, sent);
}

}  // namespace

WriteQuestion protectionWriteQuestion(const ProtectionSettings& next) {
    // Looked up by the bank being written, so a record of the other bank does not serve as the old
    // values.
    const std::optional<ProtectionSettings> old = reportedProtection(next.bank);
    WriteQuestion q;
    q.unitValuesKnown = old.has_value();
    // Points into old, which must therefore outlive the calls below; null tells addFloat that
    // nothing was read.
    const ProtectionSettings* before = old ? &*old : nullptr;
    for (const auto& f : kProtectionFields)
        if (next.variant >= f.variant) addFloat(f, before, next, q.lines);
    // The variant of the record to be written decides which lines appear, here as in the loop
    // above, even when an old record is known.
    if (next.variant >= kDirectionVariant)
        addText(tr("Zab. kierunkowe Ro"),
                old ? std::optional(directionText(old->ro_direction)) : std::nullopt,
                directionText(next.ro_direction), q.lines);
    return q;
}

WriteQuestion serviceWriteQuestion(const ServiceSettings& next, uint8_t variant, int unitNumber) {
    const std::optional<ServiceSettings> old = reportedService();
    WriteQuestion q;
    q.unitValuesKnown = old.has_value();
    const ServiceSettings* before = old ? &*old : nullptr;
    for (const auto& f : kServiceFloats) addFloat(f, before, next, q.lines);
    // Bytes are compared as the text the operator would see, with the reported record supplying
    // the old text when there is one.
    for (const ByteField& f : kServiceBytes) {
        if (variant < f.variant) continue;
        addText(tr(f.label), old ? std::optional(byteText(f, (*old).*f.field)) : std::nullopt,
                byteText(f, next.*f.field), q.lines);
    }
    for (size_t bit = 0; bit < std::size(kInputBits); ++bit) {
        // Shifts the wanted bit down to position 0 and masks the rest: for bit 4, flags of 0x10
        // give 1, so WE5 reads as set. Bits above 8 get no line.
        auto set = [bit](const ServiceSettings& s) { return ((s.InputFlags >> bit) & 1) != 0; };
        addText(tr(kInputBits[bit].label),
                old ? std::optional(inputText(kInputBits[bit], set(*old))) : std::nullopt,
                inputText(kInputBits[bit], set(next)), q.lines);
    }
    // Asked however the question is set: the unit moves to another address, or
    // wipes a register for good.
    if (next.unit_number != unitNumber) {
        // The old number is the address the write goes to, not one from the reported record, so a
        // move is noticed even when nothing has been read.
        q.lines.push_back(changeLine(tr("Numer Wiraka"), std::to_string(unitNumber),
                                     std::to_string(next.unit_number)));
        q.alwaysAsked = true;
    }
    for (const ClearField& c : kClears)
        if (next.*c.field == kClearRequested) {
            // A clear is a request, not a stored value, so it is not compared with the old record
            // and its line is the label alone.
            q.lines.push_back(tr(c.label));
            q.alwaysAsked = true;
        }
    return q;
}

WriteQuestion nameWriteQuestion(const std::string& name) {
    WriteQuestion q;
    // The reported name is compared whole; the same name leaves the list empty, while an
    // unreported one makes the new name a "written" line.
    const std::optional<std::string> old = reportedName();
    q.unitValuesKnown = old.has_value();
    addText(tr("Nazwa zabezpieczenia"), old, name, q.lines);
    return q;
}

WriteQuestion activeBankQuestion(uint8_t bank) {
    WriteQuestion q;
    const std::optional<uint8_t> old = reportedActiveBank();
    q.unitValuesKnown = old.has_value();
    // std::to_string promotes the byte to int, so bank 2 reads as "2" and not as a character code.
    addText(tr("Aktywny bank"), old ? std::optional(std::to_string(*old)) : std::nullopt,
            std::to_string(bank), q.lines);
    return q;
}

WriteQuestion clockQuestion(const std::tm& local) {
    char text[96];
    // std::tm counts months from 0 and years from 1900, so tm_mon 0 shows as 01 and tm_year 100 as
    // 2000. Six ints of at most 11 characters, five separators and the terminator need 72 bytes,
    // which fit in the buffer.
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", local.tm_mday,
                  local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec);
    WriteQuestion q;
    // No old clock value is looked up, so this question always holds exactly one line.
    q.lines.push_back(writtenLine(tr("Data i czas jednostki"), text));
    return q;
}

std::vector<std::string> protectionTakenOtherwise(const ProtectionSettings& sent,
                                                  const ProtectionSettings& answered) {
    std::vector<std::string> lines;
    for (const auto& f : kProtectionFields) {
        // The answer's variant decides here, not that of the sent record.
        if (answered.variant < f.variant) continue;
        const Label label = splitLabel(f.label);
        // Both values are turned into text at the resolution the unit keeps and the texts are
        // compared, so a difference too small to show makes no line: 0.5 and 0.501 at two decimals
        // both read 0.50.
        const std::string was = valueText(sent.*f.field, f.keptDecimals, label.unit);
        const std::string is = valueText(answered.*f.field, f.keptDecimals, label.unit);
        if (was != is) lines.push_back(takenLine(label.text, is, was));
    }
    if (answered.variant >= kDirectionVariant && sent.ro_direction != answered.ro_direction)
        lines.push_back(takenLine(tr("Zab. kierunkowe Ro"), directionText(answered.ro_direction),
                                  directionText(sent.ro_direction)));
    return lines;
}

std::vector<std::string> serviceTakenOtherwise(const ServiceSettings& sent,
                                               const ServiceSettings& answered, uint8_t variant) {
    std::vector<std::string> lines;
    // Same comparison by text as in protectionTakenOtherwise, so float noise below the kept
    // resolution is not reported.
    for (const auto& f : kServiceFloats) {
        const Label label = splitLabel(f.label);
        const std::string was = valueText(sent.*f.field, f.keptDecimals, label.unit);
        const std::string is = valueText(answered.*f.field, f.keptDecimals, label.unit);
        if (was != is) lines.push_back(takenLine(label.text, is, was));
    }
    for (const ByteField& f : kServiceBytes) {
        // The table's variant is a lower limit and would let ro_enable through for 3 and above;
        // the test after it narrows that field to exactly 3.
        if (variant < f.variant) continue;
        // Only a variant-3 unit sends its Ro blocking back.
        if (f.field == &ServiceSettings::ro_enable && variant != 3) continue;
        // Compared as raw bytes and turned into text only for the line.
        if (sent.*f.field != answered.*f.field)
            lines.push_back(
                takenLine(tr(f.label), byteText(f, answered.*f.field), byteText(f, sent.*f.field)));
    }
    return lines;
}

// Joins the lines into a single box, one per row under the heading, so several differences do not
// open several boxes. An empty list returns before anything is posted.
void tellTakenOtherwise(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    std::string text = tr("Jednostka przyjęła inne wartości niż wysłane:");
    for (const std::string& line : lines) text += "\n" + line;
    runtime().postMessagePopup(kTitle, text, MessageIcon::None);
}

}  // namespace wirak
