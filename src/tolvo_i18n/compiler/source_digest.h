// SourceDigest: the sha256_hex of a catalog source, worked out only when a
// reader asks for its digits.
#pragma once

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace tolvo::i18n {

/// The digest of the source a catalog was parsed from: 64 lower-case
/// hexadecimal digits. Intake gives the source itself, which the catalog's
/// tree keeps anyway, and the digits are computed the first time `hex` is
/// called, so that a compile that never writes them (the common one) does
/// not hash its sources; a catalog read back from a link unit gives the
/// digits. Copies share the source and the digits once computed. Safe to
/// read from several threads at once.
class SourceDigest {
 public:
  /// No digits at all (an empty text).
  SourceDigest() = default;
  /// The digest whose digits are `hex`.
  explicit SourceDigest(std::string hex);
  /// The digest of `source` (not null), computed when first asked.
  static SourceDigest of_source(std::shared_ptr<const std::string> source);

  /// The 64 digits (or the text given to the constructor).
  const std::string& hex() const;

  /// Whether `source` has this digest. Compares the bytes when the source
  /// is known (equal bytes, equal digests; different bytes differ in their
  /// digests too, unless SHA-256 collides), else hashes `source`.
  bool is_digest_of(std::string_view source) const;

  bool operator==(const SourceDigest& other) const { return hex() == other.hex(); }
  bool operator==(std::string_view hex_digits) const { return hex() == hex_digits; }
  bool operator==(const char* hex_digits) const { return hex() == std::string_view(hex_digits); }
  friend std::ostream& operator<<(std::ostream& out, const SourceDigest& digest) { return out << digest.hex(); }

 private:
  struct State {
    std::shared_ptr<const std::string> source;  // null when the digits were given
    std::once_flag once;
    std::string hex;
  };
  std::shared_ptr<State> state_;  // null: no digits
};

}  // namespace tolvo::i18n
