#pragma once
// The event list kept outside the program: appended to an event file (".zdn",
// a text file in Windows-1250 with CR LF line ends that the operator reads with
// the desktop's text editor) and printed. Both show the lines of the list as it
// stands, without their colours.

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "app/runtime/ui_types.h"

namespace wirak {

// "DDMMYY.zdn" for a date (the year as two digits, as the unit keeps it).
std::string defaultEventFileName(const std::tm& date);

// One block of the event file, in UTF-8 with "\n" line ends: four header lines
// naming the unit, then every list item without its colour escape, one a line.
std::string eventFileBlock(std::string_view unitName, const std::vector<std::string>& items);

// The text as it goes on the disk: Windows-1250, every line feed as CR LF.
std::string eventFileBytes(std::string_view text);

// The printout's text listing: a title line with the unit's name, then every
// list item without its colour escape, one a line.
std::string eventListing(std::string_view unitName, const std::vector<std::string>& items);

// Every item of the event list, escapes included, in list order (any thread).
std::vector<std::string> eventListItems();

// Panel callbacks (commit only, user-interface thread).
int zapisz_rej_plik(int panel, int control, UiEvent event, int data1, int data2);
int odczyt_rej_plik(int panel, int control, UiEvent event, int data1, int data2);
int drukuj_rej(int panel, int control, UiEvent event, int data1, int data2);

}  // namespace wirak
