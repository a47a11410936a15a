// Internal ids of compiled messages and terms.
#include "tolvo_i18n/compiler/internal_ids.h"

#include <algorithm>
#include <initializer_list>

#include "vesk_sha256/sha256.h"

namespace tolvo::i18n {
namespace {

// The first 20 hexadecimal digits of the digest of `parts` joined by NUL.
std::string short_digest(std::initializer_list<std::string_view> parts) {
  vesk::Sha256 digest;
  bool first = true;
  for (const std::string_view part : parts) {
    if (!first) digest.update(std::string_view("\0", 1));
    first = false;
    digest.update(part);
  }
  return digest.finish_hex().substr(0, 20);
}

}  // namespace

std::string output_internal_id(std::string_view locale, const OutputKey& key, const CatalogSpec& catalog) {
  const std::string name = output_name(key);
  return "tolvo-" + short_digest({"v1", locale, name, catalog.package, catalog.layer, catalog.path});
}

std::string private_term_internal_id(std::string_view locale, std::string_view term, const CatalogSpec& catalog) {
  return "tolvo-term-" + short_digest({"v1-term", locale, term, catalog.package, catalog.layer, catalog.path});
}

bool is_profile_name(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

}  // namespace tolvo::i18n
