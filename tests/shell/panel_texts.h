#pragma once
// Every text the program's panels are defined with, one line each, as a panel
// walk shows them: the panel's title, then each control's label, toggle
// captions, ring items, initial text and axis titles, by stable name.

#include <functional>
#include <string>
#include <vector>

#include "runtime/runtime.h"

namespace wirak::test {

struct PanelText {
    std::string where;  // "main.readBank1 label"
    std::string text;   // as the program writes it (the Polish)
};

inline std::vector<PanelText> programPanelTexts() {
    std::vector<PanelText> out;
    auto add = [&](const std::string& where, const std::string& text) {
        if (!text.empty()) out.push_back({where, text});
    };
    for (const PanelDef& panel : runtime().registeredPanels()) {
        add(panel.name + " title", panel.title);
        for (const ControlDef& c : panel.controls) {
            const std::string at = panel.name + "." + c.name + " ";
            add(at + "label", c.label);
            add(at + "on", c.onText);
            add(at + "off", c.offText);
            for (size_t i = 0; i < c.items.size(); ++i)
                add(at + "item" + std::to_string(i), c.items[i].label);
            add(at + "text", c.initialText);
            add(at + "x", c.xName);
            add(at + "y", c.yName);
            add(at + "y2", c.y2Name);
        }
    }
    return out;
}

// One line per text, the text as `shown` makes it.
inline std::string panelTextListing(const std::function<std::string(const std::string&)>& shown) {
    std::string out;
    for (const PanelText& t : programPanelTexts()) {
        std::string text = shown(t.text);
        for (char& ch : text)
            if (ch == '\n') ch = '|';
        out += t.where + " = " + text + "\n";
    }
    return out;
}

}  // namespace wirak::test
