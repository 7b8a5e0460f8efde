// Catching the engine's Error in a test, to look at its kind and place as
// well as its words.
#pragma once

#include <optional>
#include <string>

#include "platform/error.h"

namespace tvs::testing {

// The Error that `run()` throws; nullopt when it throws none.
template <typename Run>
std::optional<Error> ErrorOf(Run&& run) {
  try {
    run();
  } catch (const Error& e) {
    return e;
  }
  return std::nullopt;
}

// The message of the Error that `run()` throws; "" when it throws none.
template <typename Run>
std::string ErrorMessageOf(Run&& run) {
  const std::optional<Error> error = ErrorOf(run);
  return error ? error->what() : "";
}

}  // namespace tvs::testing
