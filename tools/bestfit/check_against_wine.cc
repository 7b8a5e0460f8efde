// Compares the engine's conversion to Windows-1252 with Windows' own answer,
// as dumped by `dump_bestfit all` under Wine: every code point of the Basic
// Multilingual Plane (the halves of surrogate pairs left out: UTF-8 text
// cannot hold them) and a few characters beyond it.
//
//   check_against_wine DUMP_FILE
//
// Exit status 0 when every answer matches; the first differences are listed.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "formats/codepage.h"

namespace {

std::string Utf8(char32_t cp) {
  std::string out;
  tvs::AppendUtf8(out, cp);
  return out;
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, " %02X", c);
    out += buf;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: check_against_wine DUMP_FILE\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 2;
  }
  size_t checked = 0, differences = 0, pairs = 0;
  auto differ = [&](const std::string& what, const std::string& windows, const std::string& ours) {
    if (++differences <= 20)
      std::cerr << what << ": Windows gives" << Hex(windows) << ", the engine" << Hex(ours) << "\n";
  };
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (first == "pair") {
      unsigned high = 0, low = 0, byte = 0;
      std::string arrow;
      fields >> std::hex >> high >> low >> arrow;
      std::string windows;
      while (fields >> byte) windows += static_cast<char>(byte);
      const char32_t cp = 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
      const std::string ours = tvs::ToWindows1252(Utf8(cp));
      if (ours != windows) differ("U+" + std::to_string(cp) + " (pair)", windows, ours);
      ++pairs;
      continue;
    }
    unsigned byte = 0;
    const char32_t cp = std::stoul(first, nullptr, 16);
    fields >> std::hex >> byte;
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string windows(1, static_cast<char>(byte));
    const std::string ours = tvs::ToWindows1252(Utf8(cp));
    if (ours != windows || tvs::Windows1252BestFitByte(cp) != windows[0]) differ("U+" + first, windows, ours);
    ++checked;
  }
  std::cout << checked << " code points and " << pairs << " surrogate pairs checked, " << differences
            << " differences\n";
  return differences == 0 && checked == 0x10000 - 0x800 && pairs > 0 ? 0 : 1;
}
