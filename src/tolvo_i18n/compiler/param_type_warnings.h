// Warnings for the variables a public message uses without declaring their
// type, and the gate that refuses format operations the runtime cannot run.
#pragma once

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "tolvo_i18n/compiler/artifact_records.h"
#include "tolvo_i18n/compiler/catalog_graph.h"
#include "tolvo_i18n/compiler/format_registry.h"
#include "tolvo_i18n/compiler/i18n_error.h"

namespace tolvo::i18n {

/// One "tolvo.i18n.missing-param-type" warning for each variable that the
/// owner source of a public message uses (value and attributes, references
/// not followed) without an `@param` declaration, when that catalog's
/// `missing_param_type` is warning; placed at the variable's first
/// reference. Sorted by path, start and message id. Fails only when an
/// owner source is missing or its declarations cannot be read.
std::expected<std::vector<CompilerDiagnostic>, I18nError> check_missing_param_types(const CatalogGraph& graph);

/// Whether the runtime can run one lowered operation of kind `kind` with
/// profile `detail`: "datetime" never ("I18N_FORMAT_UNRATIFIED"), "number"
/// only with a profile the registry defines ("I18N_FORMAT_PROFILE",
/// "I18N_FORMAT_PROFILE_UNKNOWN"); every other kind passes.
std::expected<void, I18nError> check_format_operation(const ProfileMap<NumberProfile>& number_profiles,
                                                      std::string_view kind, std::optional<std::string_view> detail);

}  // namespace tolvo::i18n
