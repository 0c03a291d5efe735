#pragma once
// The control definitions every panel file builds its panel from: a command
// button and the frame drawn around a group of controls.

#include <utility>

#include "runtime/types.h"

namespace wirak {

inline ControlDef button(int id, const char* name, const char* label, Rect r, UiCallback cb = {}) {
    return {.id = id,
            .name = name,
            .kind = ControlKind::Button,
            .label = label,
            .rect = r,
            .callback = std::move(cb)};
}

inline ControlDef frame(int id, const char* name, const char* label, Rect r) {
    return {.id = id, .name = name, .kind = ControlKind::Decoration, .label = label, .rect = r};
}

}  // namespace wirak
