// Building a link unit from the compiler's cache after a compile, and the
// bidi check of the catalogs of a unit being imported.
#pragma once

#include <expected>
#include <vector>

#include "tolvo_i18n/compiler/compile_request.h"
#include "tolvo_i18n/compiler/compiler_state.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "tolvo_i18n/compiler/link_unit.h"

namespace tolvo::i18n {

/// Sorts `catalogs` stably by their cache keys compared byte-wise. The key
/// writes the layer before the precedence and the precedence as decimal
/// text, so within one package and layer precedence 10 comes before 9 and
/// -1 before 0.
void sort_catalogs_by_key(std::vector<CatalogSpec>& catalogs);

/// The link catalogs of `catalogs` (consumed), in their order, each with a
/// copy of its cached parse (trees shared, not copied) and the diagnostic
/// layout of its source. A catalog without a cache entry under its key stops
/// the walk with "I18N_LINK_UNIT_CACHE" ("checked catalog <path> was not
/// retained").
std::expected<std::vector<LinkCatalog>, I18nError> collect_link_unit_catalogs(const CompilerState& state,
                                                                              std::vector<CatalogSpec> catalogs);

/// The compact JSON text of the unit {1, "0.1.0", revision, `packages`,
/// `catalogs`}, its revision computed over the packages and catalogs.
std::string write_link_unit_text(std::vector<PackageSpec> packages, std::vector<LinkCatalog> catalogs);

/// The first text element or string literal of the catalog's patterns that
/// holds a bidi-control character, as "I18N_BIDI_CONTROL_CATALOG" located
/// on the catalog's layout under its path: messages in id order (value, then
/// attributes), then terms ("-" and the id). The catalog's slices must lie
/// on the layout's character boundaries (`check_link_catalog_slices`).
std::expected<void, I18nError> check_link_catalog_bidi(const LinkCatalog& catalog);

/// Every source slice of the catalog's trees (names, texts, literals,
/// variant keys, comments) must end within its diagnostic layout and start
/// and end on its character boundaries; otherwise "I18N_LINK_UNIT_JSON"
/// ("invalid compiled link unit: catalog <path> has a source range outside
/// its layout"). And each must hold a text of the form the Fluent parser
/// gives for its place: names, function names, number literals, raw
/// string literals, and pattern texts without braces and without a line
/// that starts a variant or an attribute; otherwise "I18N_LINK_UNIT_JSON"
/// naming the catalog, the message (or "-" and the term) and the text in
/// quoted form, in at most 200 characters. A unit's revision can be
/// recomputed by anyone: its offsets are checked before lines and columns
/// are computed from them, and its texts before lowering writes them into
/// compiled Fluent, whose syntax another form could change.
std::expected<void, I18nError> check_link_catalog_slices(const LinkCatalog& catalog);

}  // namespace tolvo::i18n
