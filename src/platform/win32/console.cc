// Console output on Windows. The program writes UTF-8 to std::cout and
// std::cerr; a console window shows the bytes it is given in its own code
// page (msvcrt's printf included, whatever SetConsoleOutputCP says under
// Wine), so "código" would show as "cÃ³digo". A stream that is a console is
// therefore given a buffer that turns the UTF-8 into UTF-16 and writes it with
// WriteConsoleW, which shows every character whatever the code page; a stream
// redirected to a file or a pipe keeps the UTF-8 bytes (other programs read
// them), as before.
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>

#include "os_file.h"

namespace tvs {
namespace {

// A stream buffer in front of a console handle. Holds back the bytes of a
// UTF-8 sequence cut by the end of the buffer until the rest arrives, so that
// no character is split between two writes.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) { setp(bytes_, bytes_ + sizeof bytes_); }

 protected:
  int_type overflow(int_type c) override {
    if (!Write()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }

  int sync() override { return Write() ? 0 : -1; }

 private:
  // The length of the complete UTF-8 text at the start of [begin, end): all
  // of it, unless it ends inside a multi-byte sequence. Invalid bytes count as
  // complete (MultiByteToWideChar shows them as U+FFFD).
  static size_t CompleteLength(const char* begin, const char* end) {
    const size_t size = size_t(end - begin);
    for (size_t back = 1; back <= 3 && back <= size; ++back) {
      const unsigned char byte = static_cast<unsigned char>(end[-ptrdiff_t(back)]);
      if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
      const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      return length > back ? size - back : size;
    }
    return size;
  }

  // Writes the complete characters of the buffer; keeps a cut sequence.
  bool Write() {
    const size_t complete = CompleteLength(pbase(), pptr());
    bool ok = true;
    if (complete > 0) {
      const int n = MultiByteToWideChar(CP_UTF8, 0, pbase(), int(complete), nullptr, 0);
      std::wstring text(size_t(n), L'\0');
      MultiByteToWideChar(CP_UTF8, 0, pbase(), int(complete), text.data(), n);
      for (size_t at = 0; ok && at < text.size();) {
        DWORD written = 0;
        ok = WriteConsoleW(console_, text.data() + at, DWORD(text.size() - at), &written, nullptr) && written > 0;
        at += written;
      }
    }
    const size_t kept = size_t(pptr() - pbase()) - complete;
    std::char_traits<char>::move(bytes_, pbase() + complete, kept);
    setp(bytes_, bytes_ + sizeof bytes_);
    pbump(int(kept));
    return ok;
  }

  HANDLE console_;
  char bytes_[4096];
};

// Gives `stream` a ConsoleBuffer when `handle` is a console; false when it
// is not one.
bool WriteToConsoleIfOne(std::ostream& stream, DWORD handle) {
  HANDLE h = GetStdHandle(handle);
  DWORD mode = 0;
  if (h == nullptr || h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return false;
  stream.flush();
  // Never deleted: std::cout is flushed once more after every static object
  // of the program has been destroyed.
  stream.rdbuf(new ConsoleBuffer(h));
  return true;
}

}  // namespace

void OsPrepareConsole() {
  // Standard output that is no console is written in blocks, as on Linux.
  // msvcrt leaves it unbuffered when it is a character device (NUL, or
  // /dev/null under Wine): one call to the system per character.
  if (!WriteToConsoleIfOne(std::cout, STD_OUTPUT_HANDLE)) std::setvbuf(stdout, nullptr, _IOFBF, 1 << 14);
  WriteToConsoleIfOne(std::cerr, STD_ERROR_HANDLE);
}

}  // namespace tvs
