#include "formats/xml_encodings.h"

#include <libxml/encoding.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "formats/codepage.h"

namespace tvs {
namespace {

// ISO-8859-15 is ISO-8859-1 but for these eight bytes.
constexpr struct {
  unsigned char byte;
  char32_t code_point;
} kLatin9Changes[] = {{0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161}, {0xB4, 0x017D},
                      {0xB8, 0x017E}, {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178}};

char32_t Latin9ToCodePoint(unsigned char b) {
  for (const auto& c : kLatin9Changes)
    if (c.byte == b) return c.code_point;
  return b;
}

// The byte of a code point in ISO-8859-15; -1 when it has none.
int CodePointToLatin9(char32_t cp) {
  for (const auto& c : kLatin9Changes) {
    if (c.code_point == cp) return c.byte;
    if (c.byte == cp) return -1;  // a Latin-1 character that ISO-8859-15 replaced
  }
  return cp <= 0xFF ? static_cast<int>(cp) : -1;
}

// libxml2's conversion contract: convert what fits, set *inlen to the bytes
// taken and *outlen to the bytes given; return the bytes given, or -2 at a
// character the target encoding lacks (libxml2 then writes a character
// reference for it and goes on). A call without input starts a conversion.

// One 8-bit byte to UTF-8, through `decode`.
template <typename Decode>
int FromSingleByte(unsigned char* out, int* outlen, const unsigned char* in, int* inlen, Decode decode) {
  if (in == nullptr || out == nullptr) {
    *outlen = *inlen = 0;
    return 0;
  }
  int taken = 0, given = 0;
  char utf8[4];
  while (taken < *inlen) {
    const size_t n = PutUtf8(decode(in[taken]), utf8);
    if (given + static_cast<int>(n) > *outlen) break;
    for (size_t k = 0; k < n; ++k) out[given++] = static_cast<unsigned char>(utf8[k]);
    ++taken;
  }
  *inlen = taken;
  *outlen = given;
  return given;
}

// UTF-8 to one 8-bit byte, through `encode` (-1: no byte for it).
template <typename Encode>
int ToSingleByte(unsigned char* out, int* outlen, const unsigned char* in, int* inlen, Encode encode) {
  if (in == nullptr || out == nullptr) {
    *outlen = *inlen = 0;
    return 0;
  }
  int taken = 0, given = 0;
  int result = 0;
  while (taken < *inlen && given < *outlen) {
    const Utf8Sequence sequence =
        DecodeUtf8(std::string_view(reinterpret_cast<const char*>(in + taken), static_cast<size_t>(*inlen - taken)));
    if (sequence.kind == Utf8Sequence::kTruncated) break;  // the rest comes with the next call
    if (sequence.kind == Utf8Sequence::kInvalid) {
      result = -2;
      break;
    }
    const size_t n = sequence.length;
    const int byte = encode(sequence.cp, in + taken, n);
    if (byte < 0) {
      result = -2;
      break;
    }
    out[given++] = static_cast<unsigned char>(byte);
    taken += static_cast<int>(n);
  }
  *inlen = taken;
  *outlen = given;
  return result < 0 ? result : given;
}

// The code points of the bytes 0x80 to 0xFF, as the program's conversion
// gives them.
struct Windows1252Table {
  char32_t high[128];
  Windows1252Table() {
    for (int b = 0x80; b <= 0xFF; ++b) {
      const char byte = static_cast<char>(b);
      const std::string utf8 = FromWindows1252(std::string_view(&byte, 1));
      high[b - 0x80] = DecodeUtf8(utf8).cp;
    }
  }
};

const Windows1252Table& Windows1252() {
  static const Windows1252Table table;
  return table;
}

int Windows1252ToUtf8(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  const Windows1252Table& table = Windows1252();
  return FromSingleByte(out, outlen, in, inlen,
                        [&table](unsigned char b) -> char32_t { return b < 0x80 ? b : table.high[b - 0x80]; });
}

int Utf8ToWindows1252(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  return ToSingleByte(out, outlen, in, inlen, [](char32_t cp, const unsigned char* p, size_t n) -> int {
    if (cp < 0x80) return static_cast<int>(cp);
    // A character has a byte when the byte comes back as that character: a
    // stand-in ('?', or a look-alike letter) does not.
    const std::string_view utf8(reinterpret_cast<const char*>(p), n);
    const std::string byte = ToWindows1252(utf8);
    if (byte.size() != 1 || FromWindows1252(byte) != utf8) return -1;
    return static_cast<unsigned char>(byte[0]);
  });
}

int Latin9ToUtf8(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  return FromSingleByte(out, outlen, in, inlen, Latin9ToCodePoint);
}

int Utf8ToLatin9(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  return ToSingleByte(out, outlen, in, inlen,
                      [](char32_t cp, const unsigned char*, size_t) { return CodePointToLatin9(cp); });
}

}  // namespace

void RegisterXmlEncodings() {
  static std::once_flag once;
  std::call_once(once, [] {
    Windows1252();  // the table, before any conversion runs
    // xmlNewCharEncodingHandler registers the handler it makes.
    xmlNewCharEncodingHandler("WINDOWS-1252", Windows1252ToUtf8, Utf8ToWindows1252);
    for (const char* alias : {"CP1252", "MS-ANSI", "X-CP1252", "WINDOWS1252"})
      xmlAddEncodingAlias("WINDOWS-1252", alias);
    xmlNewCharEncodingHandler("ISO-8859-15", Latin9ToUtf8, Utf8ToLatin9);
    for (const char* alias : {"ISO8859-15", "ISO_8859-15", "ISO885915", "ISO-885915", "LATIN-9", "LATIN9", "L9"})
      xmlAddEncodingAlias("ISO-8859-15", alias);
    // Spellings of ISO-8859-1 that iconv accepts and libxml2 alone does not.
    for (const char* alias : {"ISO8859-1", "ISO_8859-1", "ISO88591", "ISO-88591", "LATIN1", "LATIN-1", "L1",
                              "CP819", "IBM819", "ISO-IR-100"})
      xmlAddEncodingAlias("ISO-8859-1", alias);
  });
}

}  // namespace tvs
