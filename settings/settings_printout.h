#pragma once
// The printout of the settings: the protection settings as the main panel shows
// them and, when service settings are known, the service record, as plain text
// in a fixed layout on the printer the operator chooses.

#include <string>

#include "runtime/types.h"
#include "settings/settings_record.h"

namespace wirak {

// What one printout shows.
struct PrintoutValues {
    std::string name;       // the first line of the name box, at most 10 characters
    std::string bankLabel;  // the bank ring's label for the record's bank
    bool fromFile = false;  // the settings came from a settings file
    bool withService = false;
    // The protection values as the main panel's controls hold them.
    double ct_ratio = 0, vt_ratio = 0, switch_state_time = 0, overvoltage = 0;
    double earth_current = 0, earth_delay = 0, high_current = 0, high_current_delay = 0;
    double overcurrent = 0, overcurrent_delay = 0, asymmetry = 0, asymmetry_delay = 0;
    double residual_voltage = 0;
    uint8_t ro_direction = 0;
    ServiceSettings service{};
    int unitNumber = 0;  // the file's number for settings from a file, else the record's
};

// The text of the printout, line by line as the unit's documentation lays it out.
std::string settingsPrintout(const PrintoutValues& values);

// Main-panel callback (user-interface thread, commit): choose the printer (the
// panel's image goes into "Ptmp.pzd" in the scratch folder, never the current one) and print the text.
int drukuj_nst(int panel, int control, UiEvent event, int data1, int data2);

}  // namespace wirak
