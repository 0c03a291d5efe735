#pragma once
// The event list kept outside the program: appended to an event file (".zdn",
// a text file in Windows-1250 with CR LF line ends that the operator reads with
// the desktop's text editor) and printed. Both show the lines of the list as it
// stands, without their colours.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/types.h"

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

// The list for spreadsheets (RFC 4180, UTF-8): a header row "Data,Czas,Kod,Tekst",
// then one row per event in list order: its date and time as the time line shows
// them, its code, and its text without the padding spaces. Fields holding a
// comma, a quote or a line break are quoted, quotes doubled; rows end in CR LF.
// `codes` holds one code per event (items 2k and 2k+1); an event without one
// gets an empty code field.
std::string eventCsv(const std::vector<std::string>& items, const std::vector<uint8_t>& codes);
// "DDMMYY.csv" for a date.
std::string defaultEventCsvName(const std::tm& date);

// Every item of the event list, escapes included, in list order (any thread).
std::vector<std::string> eventListItems();

// Panel callbacks (commit only, user-interface thread).
int zapisz_rej_plik(int panel, int control, UiEvent event, int data1, int data2);
int odczyt_rej_plik(int panel, int control, UiEvent event, int data1, int data2);
int drukuj_rej(int panel, int control, UiEvent event, int data1, int data2);
int eksport_csv(int panel, int control, UiEvent event, int data1, int data2);

}  // namespace wirak
