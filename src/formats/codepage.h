// Text in the working tables is Windows-1252 (the 8-bit code page Tavoleno
// reads); text in XML documents and in messages is UTF-8. These helpers convert
// between the two as Windows itself does, without depending on the process
// locale, and read the other single-byte code pages a dBase table may declare.
//
// The conversions are stable public API: the Windows build's XML encoding
// handlers call ToWindows1252Exact/FromWindows1252Chunk. All functions are
// pure and thread-safe.
//
// Windows-1252 <-> Unicode, byte by byte:
//   - 0x00-0x7F and 0xA0-0xFF are the characters of the same number;
//   - 0x80-0x9F are the typographic characters of the code page (0x80 is €);
//   - the five bytes the code page leaves undefined, 0x81, 0x8D, 0x8F, 0x90
//     and 0x9D, are the C1 controls U+0081, U+008D, U+008F, U+0090, U+009D,
//     both ways, as Windows' own conversions do: every byte survives a round
//     trip through Unicode.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tvs {

// --- Unicode to Windows-1252 ----------------------------------------------------

// UTF-8 to Windows-1252, as Windows' ANSI conversion does it
// (WideCharToMultiByte(1252, 0, ...)): a character the code page holds gives
// its byte; a character it lacks gives Windows' best fit when there is one
// (Ş -> S, Č -> C, ł -> l, Ω -> O, fullwidth Ａ -> A) and '?' otherwise
// (Ș, Ж, 一). A character outside the Basic Multilingual Plane is two UTF-16
// units to Windows and gives "??". Each byte of an invalid UTF-8 sequence
// (and of an encoded surrogate) gives one '?'.
std::string ToWindows1252(std::string_view utf8);

// ToWindows1252's text and how many characters of `utf8` it could not store
// exactly (stored by best fit or as '?'; an invalid byte counts as one).
struct Windows1252Text {
  std::string bytes;
  size_t inexact = 0;
};
Windows1252Text ConvertToWindows1252(std::string_view utf8);

// One character: the byte Windows-1252 holds for `cp` exactly, or -1 when
// it has none (best fit not applied).
int Windows1252ExactByte(char32_t cp);

// One character: the byte ToWindows1252 stores for `cp` of the Basic
// Multilingual Plane (exact, best fit or '?'). REQUIRES: cp <= 0xFFFF.
char Windows1252BestFitByte(char32_t cp);

// --- Windows-1252 to Unicode ----------------------------------------------------

// The Unicode character of one Windows-1252 byte (see the table above).
char32_t Windows1252Character(unsigned char byte);

// Windows-1252 to UTF-8. Never fails: every byte has a character.
std::string FromWindows1252(std::string_view bytes);

// --- Conversions on buffers, for stream encoders --------------------------------
//
// Each converts as much of `in` as fits into `out` (of `out_size` bytes),
// whole characters only, and says how far it got. An incomplete UTF-8
// sequence at the end of `in` is left unread (not an error): the caller hands
// it in again with the bytes that follow.
struct ChunkResult {
  enum Status {
    kDone,         // all of `in` converted
    kOutputFull,   // `out` has no room for the next character
    kIncomplete,   // `in` ends inside a UTF-8 sequence: in[read..] unread
    kUnconvertible // in[read..] starts a character Windows-1252 lacks, or
                   // an invalid UTF-8 sequence; nothing of it was written
  };
  Status status = kDone;
  size_t read = 0;     // bytes of `in` consumed
  size_t written = 0;  // bytes written to `out`
};

// UTF-8 to Windows-1252, exact characters only (no best fit): stops at the
// first character the code page lacks, so that an XML writer can put a
// character reference in its place.
ChunkResult ToWindows1252Exact(std::string_view in, char* out, size_t out_size);

// Windows-1252 to UTF-8 (at most 3 bytes a character): stops only when `out`
// is full.
ChunkResult FromWindows1252Chunk(std::string_view in, char* out, size_t out_size);

// --- Other single-byte code pages -----------------------------------------------

// True for the DOS and Windows single-byte code pages known here: 437, 737,
// 850, 852, 857, 860, 861, 863, 865, 866, 874 and 1250 to 1257.
bool IsKnownCodePage(int code_page);

// The Unicode character of `byte` in `code_page`, as Windows'
// MultiByteToWideChar gives it. REQUIRES: IsKnownCodePage(code_page).
char32_t CodePageCharacter(int code_page, unsigned char byte);

// Text in `code_page` to UTF-8. REQUIRES: IsKnownCodePage(code_page).
std::string CodePageToUtf8(std::string_view bytes, int code_page);

// For each byte of `code_page`, the Windows-1252 byte of its character, as
// ToWindows1252 converts it (exact, best fit or '?'): text moves from one
// code page to the other byte by byte, keeping its length. The identity for
// 1252. REQUIRES: IsKnownCodePage(code_page).
std::array<unsigned char, 256> CodePageToWindows1252Table(int code_page);

// --- Letter case in Windows-1252 ------------------------------------------------

// Upper case of one Windows-1252 byte: a-z and the accented letters (ñ, á, š,
// œ, ÿ ...); everything else unchanged.
char UpperWindows1252(char c);

// The text upper-cased byte by byte: the key under which code lists compare
// without regard to letter case.
std::string FoldWindows1252(std::string_view bytes);

bool EqualsIgnoreCaseWindows1252(std::string_view a, std::string_view b);

// Upper case of the letters a to z only; every other byte unchanged.
std::string UpperAsciiOnly(std::string_view bytes);

// --- UTF-8 ------------------------------------------------------------------------

// One UTF-8 sequence at the start of `in` (REQUIRES: not empty): a character,
// or a byte that starts none or whose sequence is malformed (overlong, a
// surrogate, beyond U+10FFFF), or a sequence `in` ends inside.
struct Utf8Sequence {
  enum Kind { kChar, kInvalid, kTruncated } kind;
  char32_t cp;    // the character, for kChar
  size_t length;  // bytes of the character; 1 for an invalid or truncated one
};
Utf8Sequence DecodeUtf8(std::string_view in);

// The UTF-8 sequence of `cp` (one to four bytes), written at `out` or
// appended to `out`; PutUtf8 gives its length. REQUIRES: `cp` is a Unicode
// scalar value (at most U+10FFFF, no surrogate).
size_t PutUtf8(char32_t cp, char* out);
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace tvs
