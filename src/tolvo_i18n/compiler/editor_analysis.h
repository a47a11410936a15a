// Editor analysis of one catalog file: where its messages, attributes and
// terms are defined and where messages and terms are referenced.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "tolvo_i18n/compiler/i18n_error.h"

namespace tolvo::i18n {

/// Checks the catalog `source` at `path` on its own, as the compiler checks
/// each file (intake, then for every message in identifier order its
/// `@param` declarations and unused parameters), and returns its tokens as
/// compact JSON:
///   {"schema_version":1,"definitions":[...],"references":[...]}
/// each entry {"kind","token","start","end"} with byte offsets into
/// `source`. Definitions are messages ("message", the id), attributes
/// ("attribute", "id.name", the name's range) and terms ("term", "-id", the
/// id's range without the hyphen); references are message references
/// ("message", "id" or "id.attr", from the id to the end of the attribute)
/// and term references ("term", "-id", the id's range). Each list is sorted
/// stably by start, end and token. Fails with the first error of the checks;
/// no partial result. Uses no cache and no lock.
std::expected<std::string, I18nError> analyze_catalog_source(std::string_view path, std::string_view source);

}  // namespace tolvo::i18n
