// Typed message arguments: their JSON form, the checks of one argument
// against its declared parameter type, and the character tests they use.
#pragma once

#include <expected>
#include <functional>
#include <utility>
#include <vector>
#include <string>
#include <string_view>

#include "tolvo_i18n/compiler/i18n_error.h"
#include "vesk_json/json_error.h"

namespace tolvo::i18n {

/// One argument: its wire type ("str", "int", "decimal", "datetime",
/// "slot") and its value, both as given.
struct TaggedArg {
  std::string type;
  std::string value;
  bool operator==(const TaggedArg&) const = default;
};

/// Arguments by name, in byte order: a flat list, built once per call.
class ArgumentMap {
 public:
  using Entry = std::pair<std::string, TaggedArg>;

  /// The argument `name`, or null.
  const TaggedArg* find(std::string_view name) const;
  /// The argument `name`; stops when there is none.
  const TaggedArg& at(std::string_view name) const;
  /// Adds `arg` under `name`, which the map must not hold yet (stops
  /// otherwise), keeping byte order.
  void insert(std::string name, TaggedArg arg);
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }

 private:
  friend std::expected<ArgumentMap, vesk::json::Error> read_typed_arguments(std::string_view args_json);
  // Sorts the entries as read by name, keeping the later of a repeated name.
  static ArgumentMap finish(ArgumentMap out);
  std::vector<Entry> entries_;  // sorted by name, names unique
};

/// Reads `args_json`: one object mapping names to TaggedArg objects (exactly
/// the keys `type` and `value`, strings) or arrays of the two strings; a name
/// given twice keeps the later member. The error is the JSON reader's
/// description ("invalid type: sequence, expected a map at line 1 column 1").
std::expected<ArgumentMap, vesk::json::Error> read_typed_arguments(std::string_view args_json);

/// True when `text` holds U+000A, U+000D, U+001C, U+001D, U+001E, U+0085 or
/// U+2029.
bool has_paragraph_boundary(std::string_view text);

/// An optional "-", then "0" or digits without a leading zero; not "-0".
bool is_int_wire_value(std::string_view text);

/// The decimal text of `canonical_decimal_text`: optional "-", an integer
/// part without leading zero, optionally "." and one or more digits.
bool is_decimal_wire_value(std::string_view text);

/// Checks the argument `arg` of the parameter `name` declared `declared`:
/// its wire type, bidi controls, paragraph boundaries, then its value rule.
/// The first failure is returned ("I18N_ARGUMENT_TAG",
/// "I18N_ARGUMENT_TYPE_UNSUPPORTED", "I18N_ARGUMENT_BIDI",
/// "I18N_ARGUMENT_PARAGRAPH", "I18N_ARGUMENT_VALUE").
std::expected<void, I18nError> check_typed_argument(std::string_view name, std::string_view declared,
                                                    const TaggedArg& arg);

}  // namespace tolvo::i18n
