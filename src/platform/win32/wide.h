// UTF-8 and UTF-16, the program's text and the text of Windows calls.
// For the Windows side of the platform layer and the Win32 window program.
#pragma once

#include <string>
#include <string_view>

namespace tvs {

// An invalid sequence becomes U+FFFD.
std::wstring Widen(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view utf16);

}  // namespace tvs
