#pragma once
// The line at the foot of the main panel that says where the settings shown come
// from and since when: "Nastawy: jednostka 5, odczyt 14:32:10", "Nastawy: plik
// Slup12.nst", with ", brak łączności od 14:35:02" once the link to that unit is
// lost and ", zapis banku 1 niepotwierdzony" while a write of that bank was never
// answered (likewise the service record, the active bank and the name), and with
// ", niezapisane zmiany: 3" while values are changed and not written. It only
// informs: no control, no dimming and nothing on the wire depends on it. Every
// function may be called from any thread.

#include <cstdint>
#include <string>

namespace wirak {

// A protection record of `bank` from unit `unit` is shown: read (answer 1) or
// confirmed after a write (answer 2). The unit's record of that bank is known
// again, and the link works.
void noteSettingsFromUnit(int unit, uint8_t bank, bool written);
// The settings shown come from the settings file of this name.
void noteSettingsFromFile(const std::string& fileName);
// The link to the unit is lost now.
void noteLinkLost();
// A write of this bank was dropped or not answered as a write.
void noteUnconfirmedWrite(uint8_t bank);

// The other writes of the operator's whose answers the line names when they never came.
enum class OtherWrite { Service, ActiveBank, Name };
// The write was dropped or never answered as such.
void noteUnconfirmed(OtherWrite write);
// The unit has answered it (or told again what it holds: a record read anew).
void noteConfirmed(OtherWrite write);
// The number of values changed and not written, which the line ends with, has changed.
void refreshSettingsSource();
// Back to the line of a program that has shown nothing yet (start-up).
void resetSettingsSource();

// The line as it stands.
std::string settingsSourceText();

}  // namespace wirak
