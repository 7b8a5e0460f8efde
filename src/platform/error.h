// The one exception type of the engine. Its message is Spanish, in UTF-8, and
// says what failed and where (file, list, entry, field, value), so that the
// run's boundary can show it to the user as it stands. Nothing between the
// failing call and that boundary catches it.
//
// Besides the message, an error carries its kind, which callers act on (the
// command-line tool turns it into its exit status) instead of reading words,
// and the place it is about: the path of a file, the name of a table or the
// name of a document's list, as the message names it.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace tvs {

enum class ErrorKind {
  kNotFound,     // a file or table that is not there
  kDamaged,      // a file or table that is there but is not what it must be
  kInUse,        // a table another program holds open
  kNoSpace,      // the disk (or the user's quota) is full
  kBadInput,     // contents or choices that break a rule: a value, a code, a list
  kInputOutput,  // the system failed to open, read, write or rename
};

class Error : public std::runtime_error {
 public:
  // Every error names its kind: no kind is assumed.
  Error(ErrorKind kind, const std::string& message, std::string place = {})
      : std::runtime_error(message), kind_(kind), place_(std::move(place)) {}

  ErrorKind kind() const { return kind_; }
  // The file, table or list the error is about; "" when it names none.
  const std::string& place() const { return place_; }

 private:
  ErrorKind kind_;
  std::string place_;
};

// "no encontrado", "dañado"... for tests and logs.
inline const char* ErrorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kNotFound: return "no encontrado";
    case ErrorKind::kDamaged: return "dañado";
    case ErrorKind::kInUse: return "en uso";
    case ErrorKind::kNoSpace: return "sin espacio";
    case ErrorKind::kBadInput: return "datos no válidos";
    case ErrorKind::kInputOutput: return "entrada/salida";
  }
  return "?";
}

}  // namespace tvs
