/*
 * Converts text between UTF-8 and Windows-1252, and reads other single-byte code pages, through
 * fixed tables and never through the process locale. DecodeUtf8 and PutUtf8/AppendUtf8 are the
 * UTF-8 codec behind every conversion. Windows1252Character and Windows1252ExactByte map bytes to
 * characters and back exactly, and Windows1252BestFitByte adds the best-fit list and '?' on top of
 * that. The whole-string conversions grow a std::string; the Chunk functions fill a caller's
 * buffer and report how far they got, so that a stream encoder can resume. Other code pages decode
 * through their table to Unicode and then reach Windows-1252 by best fit.
 */
#include "formats/codepage.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace tvs {
namespace {

// Unicode code points of the bytes 0x80 to 0x9F in Windows-1252.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

struct BestFit {
  uint16_t code_point;
  uint8_t byte;
};

// Every character of the Basic Multilingual Plane that Windows converts to a
// Windows-1252 byte other than '?' and other than its own number.
constexpr BestFit kBestFit[] = {
#include "formats/bestfit_1252.inc"
};

// The upper half of one code page only: every reader here takes a byte below 0x80 as itself.
struct DecodingTable {
  int code_page;
  uint16_t high[128];  // characters of the bytes 0x80 to 0xFF
};

constexpr DecodingTable kDecodingTables[] = {
#include "formats/codepage_tables.inc"
};

// Linear search; nullptr for a code page with no table.
const DecodingTable* FindDecodingTable(int code_page) {
  for (const DecodingTable& t : kDecodingTables)
    if (t.code_page == code_page) return &t;
  return nullptr;
}

// Never 4: callers pass only BMP characters, and anything at 0x800 or above takes 3 bytes.
size_t Utf8Length(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3; }


}  // namespace

int Windows1252ExactByte(char32_t cp) {
  // Only the 32 values in kHighControls can fill 0x80-0x9F; a match returns 0x80 plus its index.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] == cp) return 0x80 + i;
  return -1;
}

char Windows1252BestFitByte(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  // lower_bound needs kBestFit in ascending code_point order; the self-mapping range is tested
  // first because the list leaves it out.
  const auto* end = std::end(kBestFit);
  const auto* it = std::lower_bound(std::begin(kBestFit), end, cp,
                                    [](const BestFit& e, char32_t c) { return e.code_point < c; });
  if (it != end && it->code_point == cp) return static_cast<char>(it->byte);
  // The five undefined bytes are their own C1 controls; not in the list,
  // which leaves out every character that becomes its own number.
  if (cp >= 0x80 && cp <= 0x9F && kHighControls[cp - 0x80] == cp) return static_cast<char>(cp);
  return '?';
}

Windows1252Text ConvertToWindows1252(std::string_view in) {
  // ASCII stays as it is; most values (codes, keys, numbers) are ASCII only.
  size_t i = 0;
  while (i < in.size() && static_cast<uint8_t>(in[i]) < 0x80) ++i;
  // The ASCII prefix is copied in one piece; when it is the whole input, nothing is decoded and
  // inexact stays 0.
  Windows1252Text result{std::string(in.substr(0, i)), 0};
  if (i == in.size()) return result;
  std::string& out = result.bytes;
  // Output never outgrows input: each multibyte sequence gives 1 byte, a 4-byte one gives 2, and
  // an invalid byte gives 1.
  out.reserve(in.size());
  while (i < in.size()) {
    const auto b = static_cast<uint8_t>(in[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    const Utf8Sequence d = DecodeUtf8(in.substr(i));
    i += d.length;
    if (d.kind != Utf8Sequence::kChar) {
      out.push_back('?');  // a stray continuation byte then gives its own '?'
      ++result.inexact;
    } else if (d.cp > 0xFFFF) {
      out += "??";  // one '?' for each half of the surrogate pair
      ++result.inexact;
    } else {
      const char byte = Windows1252BestFitByte(d.cp);
      out.push_back(byte);
      // é (U+00E9) gives 0xE9, which maps back to U+00E9 and is not counted; 一 (U+4E00) gives '?',
      // which maps back to U+003F and is counted.
      if (Windows1252Character(static_cast<unsigned char>(byte)) != d.cp) ++result.inexact;
    }
  }
  return result;
}

std::string ToWindows1252(std::string_view utf8) { return ConvertToWindows1252(utf8).bytes; }

char32_t Windows1252Character(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kHighControls[byte - 0x80];
  return byte;
}

std::string FromWindows1252(std::string_view in) {
  std::string out;
  // The reserve is only a size hint; longer output still grows the string.
  out.reserve(in.size() + in.size() / 8);
  for (char ch : in) {
    const auto b = static_cast<uint8_t>(ch);
    if (b < 0x80) out.push_back(ch);
    else AppendUtf8(out, Windows1252Character(b));
  }
  return out;
}

ChunkResult ToWindows1252Exact(std::string_view in, char* out, size_t out_size) {
  ChunkResult r;
  while (r.read < in.size()) {
    const Utf8Sequence d = DecodeUtf8(in.substr(r.read));
    // read advances only after a byte is written, so on any early return in[read..] is exactly
    // what the caller hands in again.
    if (d.kind == Utf8Sequence::kTruncated) {
      r.status = ChunkResult::kIncomplete;
      return r;
    }
    const int byte = d.kind == Utf8Sequence::kChar ? Windows1252ExactByte(d.cp) : -1;
    if (byte < 0) {
      r.status = ChunkResult::kUnconvertible;
      return r;
    }
    if (r.written == out_size) {
      r.status = ChunkResult::kOutputFull;
      return r;
    }
    out[r.written++] = static_cast<char>(byte);
    r.read += d.length;
  }
  return r;
}

ChunkResult FromWindows1252Chunk(std::string_view in, char* out, size_t out_size) {
  ChunkResult r;
  std::string one;
  for (; r.read < in.size(); ++r.read) {
    const char32_t cp = Windows1252Character(static_cast<uint8_t>(in[r.read]));
    // Room is checked before writing, so a character is never split: with 2 bytes left, a byte
    // whose character needs 3 ends the loop with kOutputFull.
    if (out_size - r.written < Utf8Length(cp)) {
      r.status = ChunkResult::kOutputFull;
      return r;
    }
    one.clear();
    AppendUtf8(one, cp);
    for (char c : one) out[r.written++] = c;
  }
  return r;
}

bool IsKnownCodePage(int code_page) { return FindDecodingTable(code_page) != nullptr; }

char32_t CodePageCharacter(int code_page, unsigned char byte) {
  if (byte < 0x80) return byte;
  return FindDecodingTable(code_page)->high[byte - 0x80];
}

std::string CodePageToUtf8(std::string_view bytes, int code_page) {
  const DecodingTable* table = FindDecodingTable(code_page);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char ch : bytes) {
    const auto b = static_cast<uint8_t>(ch);
    if (b < 0x80) out.push_back(ch);
    else AppendUtf8(out, table->high[b - 0x80]);
  }
  return out;
}

// The table entries are 16-bit, which meets Windows1252BestFitByte's BMP requirement.
std::array<unsigned char, 256> CodePageToWindows1252Table(int code_page) {
  const DecodingTable* table = FindDecodingTable(code_page);
  std::array<unsigned char, 256> map{};
  for (int b = 0; b < 256; ++b)
    map[b] = b < 0x80 ? static_cast<unsigned char>(b)
                      : static_cast<unsigned char>(Windows1252BestFitByte(table->high[b - 0x80]));
  return map;
}

char UpperWindows1252(char ch) {
  const auto b = static_cast<uint8_t>(ch);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
  // 0xE0-0xFE move down 32 to 0xC0-0xDE, as the ASCII letters do; 0xF7 is the one byte there that
  // is not a letter.
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<char>(b - 32);
  switch (b) {
    case 0x9A: return static_cast<char>(0x8A);  // š Š
    case 0x9C: return static_cast<char>(0x8C);  // œ Œ
    case 0x9E: return static_cast<char>(0x8E);  // ž Ž
    case 0xFF: return static_cast<char>(0x9F);  // ÿ Ÿ
    default: return ch;
  }
}

std::string FoldWindows1252(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) c = UpperWindows1252(c);
  return out;
}

bool EqualsIgnoreCaseWindows1252(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperWindows1252(a[i]) != UpperWindows1252(b[i])) return false;
  return true;
}

std::string UpperAsciiOnly(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

Utf8Sequence DecodeUtf8(std::string_view in) {
  // in[0] is read unchecked, hence the non-empty requirement.
  const auto b = static_cast<uint8_t>(in[0]);
  if (b < 0x80) return {Utf8Sequence::kChar, b, 1};
  size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // C3 A9 gives length 2 and payload 3; the loop then makes 3<<6 | 0x29 = U+00E9.
  if ((b & 0xE0) == 0xC0) { len = 2; cp = b & 0x1F; min = 0x80; }
  else if ((b & 0xF0) == 0xE0) { len = 3; cp = b & 0x0F; min = 0x800; }
  else if ((b & 0xF8) == 0xF0) { len = 4; cp = b & 0x07; min = 0x10000; }
  if (len == 0) return {Utf8Sequence::kInvalid, 0, 1};
  const size_t have = std::min(len, in.size());
  // Continuation bytes are checked first, so a sequence broken by a bad byte is invalid; only a
  // clean end of input gives kTruncated.
  for (size_t k = 1; k < have; ++k) {
    const auto c = static_cast<uint8_t>(in[k]);
    if ((c & 0xC0) != 0x80) return {Utf8Sequence::kInvalid, 0, 1};
    cp = (cp << 6) | (c & 0x3F);
  }
  if (have < len) return {Utf8Sequence::kTruncated, 0, 1};
  // C0 80 decodes to 0, below min 0x80, so it is rejected; every failure has length 1, and the
  // caller resumes at the next byte.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {Utf8Sequence::kInvalid, 0, 1};
  return {Utf8Sequence::kChar, cp, len};
}

// U+20AC gives E2 82 AC: 0xE0|2, 0x80|0x02, 0x80|0x2C.
size_t PutUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

void AppendUtf8(std::string& out, char32_t cp) {
  char bytes[4];
  out.append(bytes, PutUtf8(cp, bytes));
}

}  // namespace tvs
