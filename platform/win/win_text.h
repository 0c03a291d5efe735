#pragma once
// Texts and error numbers between the program and the Windows API: inside the
// program every text is UTF-8 and every failure an errno value; the API takes
// UTF-16 and says GetLastError().

#include <string>
#include <string_view>

namespace wirak::win {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The errno value nearest to a Windows error code.
int errnoFromWindows(unsigned long error);
// errno set from GetLastError(); returns the value.
int setErrnoFromLastError();

}  // namespace wirak::win
