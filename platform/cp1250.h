#pragma once
// Windows-1250, the code page of the unit's texts, where bytes leave or enter
// the program (the unit name on the wire, name slots of settings files, event
// files, criteria file titles). Inside, every text is UTF-8.

#include <string>
#include <string_view>

namespace wirak {

// Bytes of the code page as UTF-8. The five byte values that the code page does
// not define become '?'.
std::string cp1250ToUtf8(std::string_view bytes);

// UTF-8 as bytes of the code page. A character the code page cannot hold, or a
// malformed UTF-8 sequence, becomes '?'.
std::string utf8ToCp1250(std::string_view text);

}  // namespace wirak
