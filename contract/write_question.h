#pragma once
// The question before every write that changes the unit ("Zapis do Wiraka"):
// which unit it goes to, as the unit reported itself, and what changes, one line
// each. "Tak" writes, "Nie" sends nothing. An engineer who writes many units from
// checked files may turn it off (--no-write-question, or the preference); a
// write that cannot be undone at the panel (the firmware, a new unit number, a
// register clear) is asked all the same.

#include <string>
#include <vector>

namespace wirak {

struct WriteQuestion {
    // One line for each value that changes, a register to be cleared, a new
    // unit number, the firmware file ...
    std::vector<std::string> lines;
    // The unit's values were read in this connection, so the lines are what
    // changes; false: they were never read (a settings file loaded) and the lines
    // are what will be written.
    bool unitValuesKnown = true;
    // Asked even with the question turned off.
    bool alwaysAsked = false;
};

// "label : old → new", the values already at their resolution with their unit of
// measure; `why` (may be empty) says why a value nobody touched changes.
std::string changeLine(const std::string& label, const std::string& oldValue,
                       const std::string& newValue, const std::string& why = {});
// "label : new", a value written to a unit whose own was never read.
std::string writtenLine(const std::string& label, const std::string& newValue);
// A number at `decimals`, with its unit of measure when it has one ("250.0 A").
std::string valueText(double value, int decimals, const std::string& unitOfMeasure);

// The whole text of the question for the unit shown (user-interface thread).
std::string writeQuestionText(const WriteQuestion& question);

// Asks the operator (user-interface thread); true when the write is to go: "Tak",
// or the question is off and the write is not one always asked.
bool confirmWrite(const WriteQuestion& question);

// Whether the question is asked (default on): --no-write-question turns it off
// for the run, as the preference does for good. Any thread.
void setWriteQuestionOff(bool off);
bool writeQuestionOn();

}  // namespace wirak
