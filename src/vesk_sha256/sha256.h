// SHA-256 digests written as revision texts: 64 lower-case hexadecimal
// digits, most significant first, without prefix or separators.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk {

/// The revision text of `bytes`.
std::string sha256_hex(std::string_view bytes);
/// The same 64 digits written to `out`, for callers that build a text
/// around them without another allocation.
void sha256_hex_to(std::string_view bytes, char (&out)[64]);
/// The first `digits` (at most 64) of those digits written to `out`, for
/// callers that keep only part of them: the rest are never written.
void sha256_hex_prefix_to(std::string_view bytes, char* out, size_t digits);

/// A digest fed in pieces: equal to sha256_hex of the pieces joined.
/// A failure of the digest library (it cannot allocate its context) stops
/// the call.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  /// Feeds `bytes`.
  void update(std::string_view bytes);
  /// The revision text of everything fed; the hasher then starts afresh.
  std::string finish_hex();

 private:
  void* context_;  // EVP_MD_CTX, owned
};

}  // namespace vesk
