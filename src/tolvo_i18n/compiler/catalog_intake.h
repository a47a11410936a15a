// Intake of one authored catalog: its Fluent source parsed into a
// ParsedCatalog, or the first error a translator must fix.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "tolvo_i18n/compiler/compile_request.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "tolvo_i18n/compiler/parsed_catalog.h"
#include "vesk_fluent/parser.h"

namespace tolvo::i18n {

/// Parses `catalog.source` and checks it, stopping at the first error:
/// a bidi-control character anywhere in the text ("I18N_BIDI_CONTROL_CATALOG"),
/// the first syntax error ("I18N_FTL_SYNTAX"), junk ("I18N_FTL_JUNK"), a
/// string literal that decodes to a bidi-control character, and a message
/// or term defined twice ("I18N_DUPLICATE_MESSAGE", "I18N_DUPLICATE_TERM").
/// Errors are located in the catalog (path, range, line, column). Reads only
/// `path` and `source`. The catalog's digest is of the copy of the source
/// that its tree keeps, hashed only when its digits are read.
std::expected<ParsedCatalog, I18nError> intake_authored_catalog(const CatalogSpec& catalog);

/// Steps after parsing, on a parse of `catalog.source` made elsewhere (the
/// tests hand it results the parser never gives).
std::expected<ParsedCatalog, I18nError> intake_parse_result(const CatalogSpec& catalog,
                                                            vesk::fluent::ParseResult parsed);

/// Message id, or "-" and a term id -> the range of its identifier: the
/// catalog's `message_id_ranges`, as one array that can also be listed
/// (`MessageIdRanges::of_catalog` answers the same searches without one).
std::shared_ptr<const MessageIdRanges> build_message_id_ranges(const ParsedCatalog& catalog);

/// The catalog's `message_table`.
std::shared_ptr<const MessageTable> build_message_table(const ParsedCatalog& catalog);

}  // namespace tolvo::i18n
