// Names and texts between the program's UTF-8 and the UTF-16 of the Windows
// calls. The program holds every name as UTF-8; the Windows platform layer
// and the Windows front ends convert at the system's edge.
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace ozlo {

// Name as the system's wide calls take it: decoded as UTF-8 when it is valid
// UTF-8, otherwise from the ANSI code page (names of old archives made
// there). False, with Wide empty, when neither decodes it.
bool WideFromName(std::string_view Name, std::wstring& Wide);
// As above; a name that cannot be decoded gives an empty text.
std::wstring WideText(std::string_view Text);
// UTF-16 from the system as UTF-8 (a lone surrogate becomes U+FFFD).
std::string Utf8FromWide(std::wstring_view Wide);

}  // namespace ozlo

#endif
