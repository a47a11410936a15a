// Importing link units into a compile.
#pragma once

#include <expected>
#include <vector>

#include "tolvo_i18n/compiler/catalog_graph.h"
#include "tolvo_i18n/compiler/compile_request.h"
#include "tolvo_i18n/compiler/i18n_error.h"

namespace tolvo::i18n {

/// Imports every unit of `units` (consumed), in order: reads its JSON
/// ("I18N_LINK_UNIT_JSON"), checks its schema ("I18N_LINK_UNIT_SCHEMA"),
/// compiler version ("I18N_LINK_UNIT_COMPILER") and revision
/// ("I18N_LINK_UNIT_REVISION"), then per catalog its source digest, message
/// and term keys, source ranges and text forms, and bidi controls. A unit that passes
/// appends its packages to `packages` and its catalogs, with the input's
/// layer and precedence and their layouts as sources, to `catalogs`. The
/// first failure ends the import; the caller drops what was appended.
std::expected<void, I18nError> import_link_units(std::vector<LinkUnitInput> units, std::vector<PackageSpec>& packages,
                                                 std::vector<CheckedCatalog>& catalogs);

}  // namespace tolvo::i18n
