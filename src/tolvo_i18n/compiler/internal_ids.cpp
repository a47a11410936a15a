// Internal ids of compiled messages and terms.
#include "tolvo_i18n/compiler/internal_ids.h"

#include <algorithm>
#include <initializer_list>

#include "vesk_sha256/sha256.h"
#include "vesk_support/stop.h"

namespace tolvo::i18n {
namespace {

// Derives short ids from SHA-256, so that a definition gets its id from its own data, without a
// counter or table. Locale, name and catalog identity become parts, short_digest joins and hashes
// them, and InternalId puts a fixed prefix before the digits. The in_place functions do this work,
// and the string versions copy their result. Changing a tag, a part or the order of the parts
// changes the ids.
constexpr size_t kIdDigits = 20;

// The first kIdDigits hexadecimal digits of the digest of `parts` joined by
// NUL, in `digits`.
void short_digest(std::initializer_list<std::string_view> parts, char (&digits)[kIdDigits]) {
  // Starting from the number of parts allows one byte for each, one more than the separators need:
  // "v1" and "en" give 2 + 4 = 6, while the joined text takes 5.
  size_t size = parts.size();
  for (const std::string_view part : parts) size += part.size();
  // Ids are made for every lowered definition: their inputs are joined on
  // the stack unless they are unusually long.
  char local[512];
  std::string long_parts;
  char* joined = local;
  if (size > sizeof local) {
    long_parts.resize(size);
    joined = long_parts.data();
  }
  size_t at = 0;
  bool first = true;
  for (const std::string_view part : parts) {
    // The NUL keeps neighbouring parts apart: without it "ab", "c" and "a", "bc" would hash alike.
    if (!first) joined[at++] = '\0';
    first = false;
    part.copy(joined + at, part.size());
    at += part.size();
  }
  vesk::sha256_hex_prefix_to(std::string_view(joined, at), digits, kIdDigits);
}

constexpr std::string_view kOutputPrefix = "tolvo-";
constexpr std::string_view kTermPrefix = "tolvo-term-";
static_assert(kTermPrefix.size() + kIdDigits == InternalId::kMaxSize);

}  // namespace

InternalId::InternalId(std::string_view prefix, std::string_view digits) {
  // This comes before the copies because text_ is a fixed array; it also keeps the sum within
  // uint8_t.
  if (prefix.size() + digits.size() > kMaxSize) vesk::stop("internal id is too long");
  prefix.copy(text_, prefix.size());
  digits.copy(text_ + prefix.size(), digits.size());
  size_ = static_cast<uint8_t>(prefix.size() + digits.size());
}

InternalId output_internal_id_in_place(std::string_view locale, const OutputKey& key, const CatalogSpec& catalog) {
  const std::string name = output_name(key);
  char digits[kIdDigits];
  short_digest({"v1", locale, name, catalog.package, catalog.layer, catalog.path}, digits);
  return InternalId(kOutputPrefix, std::string_view(digits, kIdDigits));
}

InternalId private_term_internal_id_in_place(std::string_view locale, std::string_view term,
                                             const CatalogSpec& catalog) {
  char digits[kIdDigits];
  // The tag differs from the "v1" of outputs, so a term and an output of one name do not share a
  // digest input.
  short_digest({"v1-term", locale, term, catalog.package, catalog.layer, catalog.path}, digits);
  return InternalId(kTermPrefix, std::string_view(digits, kIdDigits));
}

std::string output_internal_id(std::string_view locale, const OutputKey& key, const CatalogSpec& catalog) {
  // The view points into a temporary that lives only to the end of this statement, so the text is
  // copied here.
  return std::string(output_internal_id_in_place(locale, key, catalog).view());
}

std::string private_term_internal_id(std::string_view locale, std::string_view term, const CatalogSpec& catalog) {
  return std::string(private_term_internal_id_in_place(locale, term, catalog).view());
}

bool is_profile_name(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

}  // namespace tolvo::i18n
