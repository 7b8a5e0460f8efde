// Small text helpers that look at ASCII only: letter case of a-z/A-Z (the
// rest of Windows-1252 and UTF-8 passes untouched) and a byte in hexadecimal
// for messages. Tables and file names compare this way; texts that may carry
// accented letters go through codepage.h instead.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tvs {

// `c` with a-z turned into A-Z; every other byte as it is.
constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// True when `a` and `b` are equal once a-z and A-Z are taken as the same.
inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

// "0x" and two upper-case hexadecimal digits: ByteHex(0x1B) == "0x1B".
inline std::string ByteHex(unsigned char byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 0xF];
}

}  // namespace tvs
