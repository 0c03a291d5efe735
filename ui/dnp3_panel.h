#pragma once
// The DNP3 panel "DNP3": the unit's DNP3 communication parameters as one record
// of four 16-bit words and four bytes, in the record's order, with the read and
// write buttons and the close button.

#include "runtime/types.h"

namespace wirak {

inline constexpr const char* kDnp3PanelName = "DNP3";

enum Dnp3PanelControl : int {
    kDnpFrameWords = 1,
    kDnpFrameBytes,
    kDnpWord1,  // the eight editable controls, in the record's order
    kDnpWord2,
    kDnpWord3,
    kDnpWord4,
    kDnpByte1,
    kDnpByte2,
    kDnpByte3,
    kDnpByte4,
    kDnpRead,   // odczyt_DNP3
    kDnpWrite,  // zapis_DNP3
    kDnpClose,  // Zamknij_DNP3, also the window's close box
    kDnpUndo,   // Cofnij_DNP3: the record the unit gave, back
};

// The eight controls of the record, words first.
inline constexpr Dnp3PanelControl kDnpFields[8] = {kDnpWord1, kDnpWord2, kDnpWord3, kDnpWord4,
                                                   kDnpByte1, kDnpByte2, kDnpByte3, kDnpByte4};

struct Dnp3PanelCallbacks {
    UiCallback odczyt_DNP3;
    UiCallback zapis_DNP3;
    UiCallback Zamknij_DNP3;
    UiCallback Cofnij_DNP3;
};

PanelDef dnp3PanelDefinition(const Dnp3PanelCallbacks& callbacks);

}  // namespace wirak
