/*
 * Builds the question put to the operator before a write and decides whether it is asked at all.
 * Callers turn values into lines with the text helpers and pass them in a WriteQuestion;
 * confirmWrite then returns the go-ahead. The wording follows the unit's identity at that moment,
 * while a flag for the run and a stored preference can each silence the question.
 */
#include "contract/write_question.h"

#include <atomic>
#include <cstdio>

#include "contract/unit_identity.h"
#include "link/READER.h"
#include "platform/i18n.h"
#include "platform/preferences.h"
#include "runtime/runtime.h"

namespace wirak {

namespace {

constexpr const char* kTitle = N_("Zapis do Wiraka");

std::atomic<bool> questionOff{false};

}  // namespace

std::string changeLine(const std::string& label, const std::string& oldValue,
                       const std::string& newValue, const std::string& why) {
    std::string line = label + " : " + oldValue + " → " + newValue;
    if (!why.empty()) line += " (" + why + ")";
    return line;
}

std::string writtenLine(const std::string& label, const std::string& newValue) {
    return label + " : " + newValue;
}

std::string valueText(double value, int decimals, const std::string& unitOfMeasure) {
    char text[64];
    // A value of 250 with one decimal and the unit A gives "250.0 A". Number text beyond 63
    // characters is cut to fit the buffer.
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return unitOfMeasure.empty() ? std::string(text) : std::string(text) + " " + unitOfMeasure;
}

std::string writeQuestionText(const WriteQuestion& question) {
    const std::string name = unitIdentity().name;
    const int unit = adres_urzadzenia;
    std::string text = name.empty() ? format(tr("Zapisać do jednostki %1?"), unit)
                                    : format(tr("Zapisać do jednostki %1 (%2)?"), unit, name);
    // Unread values are tested first, so an empty list is reported as "no change" only when the
    // unit's values are known.
    if (!question.unitValuesKnown)
        text += "\n" + std::string(tr("Wartości jednostki nie zostały odczytane w tym połączeniu; "
                                      "zostanie zapisane:"));
    else if (question.lines.empty())
        text += "\n" + std::string(tr("Bez zmian: jednostka podała już te wartości."));
    for (const std::string& line : question.lines) text += "\n" + line;
    return text;
}

bool confirmWrite(const WriteQuestion& question) {
    // alwaysAsked is looked at first and overrides both ways of turning the question off.
    if (!question.alwaysAsked && !writeQuestionOn()) return true;
    // Enter answers No: a key pressed out of habit sends nothing.
    return runtime().confirmPopup(kTitle, writeQuestionText(question), true) != 0;
}

void setWriteQuestionOff(bool off) {
    questionOff = off;
}

bool writeQuestionOn() {
    // Either the flag or the preference is enough to silence the question.
    return !questionOff && preferences().writeQuestion();
}

}  // namespace wirak
