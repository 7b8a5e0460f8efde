// The exit statuses of the command-line tool, one per kind of failure, so
// that a script can tell a missing file from a table held by Tavoleno. They
// are documented in the tool's --help (cli/transvelmar.cc), the manual page
// (packaging/transvelmar.1), packaging/windows/LEAME.txt, the help's page on
// the tool (help/linea_ordenes.htm) and the README; a new kind of Error gets
// its status here and there.
#pragma once

#include "platform/error.h"

namespace tvs {

inline constexpr int kExitOk = 0;
inline constexpr int kExitBadInput = 1;     // contents or choices refused; any other failure
inline constexpr int kExitNotFound = 2;     // a missing file or table; a wrong command line
inline constexpr int kExitDamaged = 3;      // a table that is not a valid table
inline constexpr int kExitInUse = 4;        // a table held by another program
inline constexpr int kExitNoSpace = 5;      // the disk is full
inline constexpr int kExitInputOutput = 6;  // the system failed to read or write

constexpr int ExitStatus(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kNotFound: return kExitNotFound;
    case ErrorKind::kDamaged: return kExitDamaged;
    case ErrorKind::kInUse: return kExitInUse;
    case ErrorKind::kNoSpace: return kExitNoSpace;
    case ErrorKind::kBadInput: return kExitBadInput;
    case ErrorKind::kInputOutput: return kExitInputOutput;
  }
  return kExitBadInput;
}

}  // namespace tvs
