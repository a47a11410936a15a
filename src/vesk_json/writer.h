// Compact canonical JSON written into one growing std::string.
//
// Strings are written between double quotes with only `"`, `\` and the bytes
// below 0x20 escaped: 0x08, 0x09, 0x0A, 0x0C, 0x0D as \b \t \n \f \r, every
// other such byte as \u00XX with lower-case hexadecimal digits. Every other
// byte (0x7F, the solidus and all of multi-byte UTF-8 included) is copied,
// so equal texts always give equal bytes. Integers are plain decimal, and
// nothing adds white space. Writing never fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk::json {

/// Appends `text` as a JSON string.
void write_string(std::string& out, std::string_view text);
/// Appends `value` in decimal digits.
void write_u64(std::string& out, uint64_t value);
/// Appends `value` in decimal digits, with "-" when it is negative.
void write_i64(std::string& out, int64_t value);
inline void write_bool(std::string& out, bool value) { out += value ? "true" : "false"; }
inline void write_null(std::string& out) { out += "null"; }

/// Writing into room made beforehand, for records whose size is bounded:
/// the most bytes `write_string_to` writes for a text of `size` bytes (every
/// byte as \u00XX, and the quotes), and the most digits of a `uint64_t`.
constexpr size_t string_bound(size_t size) { return 6 * size + 2; }
inline constexpr size_t kU64Bound = 20;
/// Writes the bytes `write_string` appends at `at`, which has room for
/// `string_bound(text.size())` bytes; returns the end of what it wrote.
char* write_string_to(char* at, std::string_view text);
/// The same bytes without the quotes, with room for `6 * text.size()`
/// bytes: a long text written in pieces, each with the room it needs, is
/// the opening quote, the pieces' bodies in turn and the closing quote.
char* write_string_body_to(char* at, std::string_view text);
/// Writes the bytes `write_u64` appends at `at`, which has room for
/// kU64Bound bytes; returns the end of what it wrote.
char* write_u64_to(char* at, uint64_t value);

/// An object being written: the output text and whether the object has had
/// a member yet. `begin` appends "{", `key` separates members with "," and
/// appends the key and ":", after which the caller appends the value;
/// `end` appends "}".
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(&out) {}

  /// Appends "{"; the object has no member yet.
  void begin() {
    *out_ += '{';
    has_member_ = false;
  }
  /// Appends "," unless this is the object's first member, then the key as
  /// a JSON string and ":". Returns the output for the value.
  std::string& key(std::string_view name);
  /// Appends "}".
  void end() { *out_ += '}'; }

  std::string& out() { return *out_; }
  bool has_member() const { return has_member_; }

 private:
  std::string* out_;
  bool has_member_ = false;
};

/// Appends "," unless `first`, then sets `first` to false: the separator of
/// array elements written in a loop.
inline void write_separator(std::string& out, bool& first) {
  if (!first) out += ',';
  first = false;
}

}  // namespace vesk::json
