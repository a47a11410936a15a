// Fluent values: what expressions resolve to while a pattern is formatted,
// what functions receive and return, and the arguments of a call.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesk::fluent {

/// A number, with the fraction digits its literal showed (for plural rules).
struct FluentNumber {
  double value = 0;
  uint32_t fraction_digits = 0;
  bool operator==(const FluentNumber&) const = default;
};

/// A value that could not be resolved, written as `text` ("{$name}",
/// "{msg}"); `isolate` false keeps the isolation marks off it.
struct FluentNone {
  std::string text;
  bool isolate = true;
  bool operator==(const FluentNone&) const = default;
};

/// What a function returns for input it refuses: written as the function's
/// name and "()", without isolation marks, and collected as an error; as a
/// selector it takes the default variant.
struct FluentError {
  bool operator==(const FluentError&) const = default;
};

using FluentValue = std::variant<std::string, FluentNumber, FluentNone, FluentError>;

/// The text of a number: its shortest round-trip decimal, without exponent
/// and without a fraction for integral values ("3", "0.5", "-1e-7" as
/// "-0.0000001").
std::string number_text(double value);

/// One named argument: of a format call, or of a function call.
struct NamedValue {
  std::string name;
  FluentValue value;
};

/// The arguments of a format call, looked up by name.
class FluentArgs {
 public:
  /// Sets `name` to `value`; a name set twice keeps the later value.
  void set(std::string name, FluentValue value);
  /// The value of `name`, or null.
  const FluentValue* find(std::string_view name) const;
  size_t size() const { return values_.size(); }
  void reserve(size_t count) { values_.reserve(count); }

 private:
  std::vector<NamedValue> values_;  // sorted by name
};

/// A function callable from Fluent: positional values, then named values in
/// call order; returns one value (FluentError for refused input).
using FluentFunction = std::function<FluentValue(std::span<const FluentValue>, std::span<const NamedValue>)>;

}  // namespace vesk::fluent
