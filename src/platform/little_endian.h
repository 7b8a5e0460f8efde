// Reading and writing unsigned little-endian numbers in byte strings, as the
// dBase header and the compiled-help records store them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvs {

// The `n`-byte (n <= 8) little-endian number at `p`.
inline uint64_t ReadLittleEndian(const char* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(p[i])) << (8 * i);
  return v;
}

// REQUIRES: `at` + 2 (or + 4) <= bytes.size().
inline uint16_t ReadU16(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(ReadLittleEndian(bytes.data() + at, 2));
}
inline uint32_t ReadU32(std::string_view bytes, size_t at) {
  return static_cast<uint32_t>(ReadLittleEndian(bytes.data() + at, 4));
}

// Stores the low `n` bytes of `v` at out[at], least significant first.
// REQUIRES: `at` + n <= out.size().
inline void PutLittleEndian(std::string& out, size_t at, uint64_t v, size_t n) {
  for (size_t i = 0; i < n; ++i) out[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}
inline void PutU16(std::string& out, size_t at, uint64_t v) { PutLittleEndian(out, at, v, 2); }
inline void PutU32(std::string& out, size_t at, uint64_t v) { PutLittleEndian(out, at, v, 4); }

}  // namespace tvs
