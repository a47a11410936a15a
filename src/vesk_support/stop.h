// Internal stops: how a broken invariant ends the current call.
//
// Input errors are values (std::expected); an internal stop is reserved for
// states that valid calls can never reach. A stop unwinds to the entry point
// that Python called, which turns it into the boundary's panic exception; it
// never crosses into the interpreter as a C++ exception.
#pragma once

#include <string>
#include <string_view>

namespace vesk {

/// The object thrown by `stop`. Only the Python boundary catches it.
class InternalStop {
 public:
  explicit InternalStop(std::string message) : message_(std::move(message)) {}

  /// The fixed message of the broken invariant.
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

/// Stops the current call with `message`. Never returns.
[[noreturn]] void stop(std::string_view message);

}  // namespace vesk

/// Stops the current call with "assertion failed: <expr>" unless `cond` holds.
#define VESK_ASSERT(cond)                                   \
  do {                                                      \
    if (!(cond)) [[unlikely]]                               \
      ::vesk::stop("assertion failed: " #cond);             \
  } while (false)
