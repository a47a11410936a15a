// The ids that compiled Fluent gives public outputs and private terms, and
// the form of a formatter profile name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tolvo_i18n/compiler/catalog_graph.h"
#include "tolvo_i18n/compiler/compile_request.h"

namespace tolvo::i18n {

/// "tolvo-" and the first 20 hexadecimal digits of the SHA-256 of "v1",
/// `locale`, the output name, and the `package`, `layer` and `path` of the
/// catalog serving the output, joined by NUL bytes. Equal inputs give equal
/// ids in every compile.
std::string output_internal_id(std::string_view locale, const OutputKey& key, const CatalogSpec& catalog);

/// "tolvo-term-" and the first 20 hexadecimal digits of the SHA-256 of
/// "v1-term", `locale`, `term` (without "-"), and the `package`, `layer` and
/// `path` of the catalog of the definition being lowered, joined by NUL
/// bytes.
std::string private_term_internal_id(std::string_view locale, std::string_view term, const CatalogSpec& catalog);

/// An internal id held in place: the ids above are at most 31 bytes
/// ("tolvo-term-" and 20 digits), so a linker that makes one per lowered
/// definition keeps them without allocating.
class InternalId {
 public:
  static constexpr size_t kMaxSize = 31;
  InternalId() = default;
  explicit InternalId(std::string_view prefix, std::string_view digits);
  std::string_view view() const { return {text_, size_}; }

 private:
  char text_[kMaxSize] = {};
  uint8_t size_ = 0;
};

/// `output_internal_id` and `private_term_internal_id` as `InternalId`s.
InternalId output_internal_id_in_place(std::string_view locale, const OutputKey& key, const CatalogSpec& catalog);
InternalId private_term_internal_id_in_place(std::string_view locale, std::string_view term,
                                             const CatalogSpec& catalog);

/// Whether every character of `text` is an ASCII letter, an ASCII digit,
/// "-" or "_" (the empty text passes; callers check emptiness).
bool is_profile_name(std::string_view text);

}  // namespace tolvo::i18n
