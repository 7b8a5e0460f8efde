// The host window handle of the command line: hexadecimal digits, as Tavoleno
// writes the handle of its window ("1A2B" is the window 6699).
#pragma once

#include <cstdint>
#include <string_view>

namespace tvs {

// A window handle of the host: an X11 window id, or a Windows HWND (whose
// significant bits are 32 on both 32- and 64-bit Windows).
using HostHandle = std::uint32_t;

// Reads the second parameter: hexadecimal digits only, either letter case, no
// prefix ("0x", "$"), no sign and no blanks, at most 32 bits. Throws Error
// naming the text otherwise.
HostHandle ParseHostHandle(std::string_view text);

}  // namespace tvs
