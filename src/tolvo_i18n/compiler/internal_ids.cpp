// Internal ids of compiled messages and terms.
#include "tolvo_i18n/compiler/internal_ids.h"

#include <algorithm>
#include <initializer_list>

#include "vesk_sha256/sha256.h"

namespace tolvo::i18n {
namespace {

// `prefix` followed by the first 20 hexadecimal digits of the digest of
// `parts` joined by NUL.
std::string short_digest(std::string_view prefix, std::initializer_list<std::string_view> parts) {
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
    if (!first) joined[at++] = '\0';
    first = false;
    part.copy(joined + at, part.size());
    at += part.size();
  }
  char digest[64];
  vesk::sha256_hex_to(std::string_view(joined, at), digest);
  std::string id;
  id.reserve(prefix.size() + 20);
  id.append(prefix).append(digest, 20);
  return id;
}

}  // namespace

std::string output_internal_id(std::string_view locale, const OutputKey& key, const CatalogSpec& catalog) {
  const std::string name = output_name(key);
  return short_digest("tolvo-", {"v1", locale, name, catalog.package, catalog.layer, catalog.path});
}

std::string private_term_internal_id(std::string_view locale, std::string_view term, const CatalogSpec& catalog) {
  return short_digest("tolvo-term-", {"v1-term", locale, term, catalog.package, catalog.layer, catalog.path});
}

bool is_profile_name(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

}  // namespace tolvo::i18n
