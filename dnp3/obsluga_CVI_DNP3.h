#pragma once
// The unit's DNP3 communication parameters: one 12-byte record that command
// 0x18 reads and command 0x19 writes; the unit answers both with the record as
// it now holds it. The program does not speak DNP3 itself and checks nothing:
// the panel's controls keep the values to their types.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "runtime/panel_handle.h"
#include "runtime/types.h"
#include "ui/dnp3_panel.h"

namespace wirak {

// On the wire little-endian, in this order: four words, then four bytes.
struct Dnp3Record {
    uint16_t DnpWord1 = 0;
    uint16_t DnpWord2 = 0;
    uint16_t DnpWord3 = 0;
    uint16_t DnpWord4 = 0;
    uint8_t DnpByte1 = 0;
    uint8_t DnpByte2 = 0;
    uint8_t DnpByte3 = 0;
    uint8_t DnpByte4 = 0;
};
inline constexpr size_t kDnp3RecordSize = 12;

// The program's one copy: filled from the panel before a write (user-interface
// thread) and from every answer (response thread); the queue's one exchange at a
// time keeps them apart.
extern Dnp3Record dnp3Record;

// The DNP3 panel's handle, -1 while it is not loaded. Written by the
// user-interface thread, read by the response thread.
extern SharedPanelHandle<Dnp3PanelControl> dnp3Panel;

// Appends the record in wire order (12 bytes) to the request being built.
void appendDnp3Record(const Dnp3Record& record);
// Takes the 12 bytes of an answer 0x18 or 0x19 with TakeFromResponse.
inline constexpr size_t kDnp3RecordLength = 4 * 2 + 4;
Dnp3Record takeDnp3Record();

// Answers 0x18 and 0x19, handled alike: the record taken, shown and its
// controls undimmed (response thread).
void handleDnp3Answer();
// The answer to a write: a field the operator edited that the unit holds
// otherwise than it was sent stays marked as edited.
void handleDnp3Written();

// The eight controls of the record.
void DimDnp3Controls();
void UndimDnp3Controls();

// Callbacks: the main-panel button that opens the panel, and the panel's read,
// write and close buttons.
int wyswietl_DNP3(int panel, int control, UiEvent event, int data1, int data2);
int odczyt_DNP3(int panel, int control, UiEvent event, int data1, int data2);
int zapis_DNP3(int panel, int control, UiEvent event, int data1, int data2);
int Zamknij_DNP3(int panel, int control, UiEvent event, int data1, int data2);
// "Cofnij zmiany": the record the unit last gave, back on the panel, nothing sent.
int Cofnij_DNP3(int panel, int control, UiEvent event, int data1, int data2);

}  // namespace wirak
