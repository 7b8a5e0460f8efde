/*
 * Parses a host window handle given as bare hexadecimal digits, in either case, into a HostHandle.
 * It throws kBadInput, with a Spanish message quoting the input, for an empty text, a character
 * that is not a digit, or a value above FFFFFFFF.
 */
#include "form/host_handle.h"

#include <string>

#include "platform/error.h"

namespace tvs {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // -1 marks any other character: a sign, a blank, or the x of a 0x prefix.
  return -1;
}

}  // namespace

HostHandle ParseHostHandle(std::string_view text) {
  const std::string shown(text);
  if (text.empty()) {
    throw Error(ErrorKind::kBadInput, "Falta el identificador de la ventana anfitriona (segundo parámetro)");
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) {
      throw Error(ErrorKind::kBadInput,
                  "El identificador de la ventana anfitriona \"" + shown +
                      "\" no es un número hexadecimal válido (solo cifras 0-9 y letras A-F, "
                      "sin prefijo ni signo)");
    }
    value = value * 16 + static_cast<std::uint64_t>(digit);
    // The check runs after each digit, so `value` stays far within 64 bits. "100000000" fails at
    // its ninth digit, while leading zeros, as in "000000001", pass.
    if (value > 0xFFFFFFFFu) {
      throw Error(ErrorKind::kBadInput,
                  "El identificador de la ventana anfitriona \"" + shown +
                      "\" es demasiado grande para una ventana (máximo FFFFFFFF)");
    }
  }
  return static_cast<HostHandle>(value);
}

}  // namespace tvs
