// Loading a compiled artifact: every check that makes its text a catalog.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tolvo_i18n/compiler/compile_result.h"
#include "tolvo_i18n/compiler/compiled_catalog.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "vesk_fluent/parse_error.h"

namespace tolvo::i18n {

/// Reads and verifies the compiled artifact `text`, whoever wrote it, and
/// builds its run-time catalog. In order, the first failure ending the load:
/// the record's shape ("I18N_ARTIFACT_JSON"), schema 1
/// ("I18N_ARTIFACT_VERSION"), compiler "0.1.0" ("I18N_COMPILER_VERSION"),
/// the format registry and its revision ("I18N_FORMAT_REVISION"), the
/// semantic revision ("I18N_ARTIFACT_REVISION"), every manifest locale
/// canonical and every entry naming a present bundle, a contract equal to
/// its interface's types and complete ownership ("I18N_ARTIFACT_MANIFEST",
/// "I18N_ARTIFACT_INTERFACE"), then per bundle locale in byte order its
/// locale ("I18N_ARTIFACT_LOCALE"), its functions and plural rules, its
/// compiled text parsed without error ("I18N_ARTIFACT_SOURCE") and added
/// without conflict ("I18N_ARTIFACT_CONFLICT"), and last every entry's
/// internal message present with a value. Errors carry code and message
/// only. The result owns everything it holds, its manifest index built.
std::expected<LoadedCatalog, I18nError> load_compiled_artifact(std::string_view text);

/// The load of an artifact text that `write_revised_compile_result_json`
/// has just written from `result` (taken over), without reading the text
/// back: reading it would give `result` again, and its revision was hashed
/// from the written bytes. Every other check of `load_compiled_artifact`
/// runs on the records as they are, with the same errors.
std::expected<LoadedCatalog, I18nError> load_written_artifact(CompileResult result);

/// The parse errors of a compiled text as the loader and the browser
/// artifact report them: "<error> at <start>..<end>", joined by "; ", the
/// offsets into the text; a list of more than `vesk::kQuotedCharacters`
/// characters is cut there and ends in "…".
std::string describe_parse_errors(const std::vector<vesk::fluent::ParseError>& errors);

}  // namespace tolvo::i18n
