// Parsed catalogs for the tests: a source parsed with the Fluent parser,
// its messages and terms kept (comments and junk dropped), the later of two
// equal ids winning. The compiler's intake adds its checks on top.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "tolvo_i18n/compiler/parsed_catalog.h"
#include "vesk_fluent/parser.h"
#include "vesk_sha256/sha256.h"

namespace tolvo_test {

inline tolvo::i18n::ParsedCatalog parse_catalog(std::string source) {
  namespace fl = vesk::fluent;
  tolvo::i18n::ParsedCatalog catalog;
  catalog.digest = vesk::sha256_hex(source);
  fl::ParseResult parsed = fl::parse_resource(fl::source_slice_from_str(std::move(source)));
  for (fl::Entry& entry : parsed.resource.entries) {
    if (auto* message = std::get_if<fl::Message>(&entry.value)) {
      std::string id(message->id.name.text());
      catalog.messages.insert_or_assign(std::move(id), std::make_shared<const fl::Message>(std::move(*message)));
    } else if (auto* term = std::get_if<fl::Term>(&entry.value)) {
      std::string id(term->id.name.text());
      catalog.terms.insert_or_assign(std::move(id), std::make_shared<const fl::Term>(std::move(*term)));
    }
  }
  return catalog;
}

}  // namespace tolvo_test
