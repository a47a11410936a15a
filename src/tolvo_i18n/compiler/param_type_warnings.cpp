// Parameter type warnings and the format gate.
#include "tolvo_i18n/compiler/param_type_warnings.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>

#include "tolvo_i18n/compiler/param_declarations.h"
#include "tolvo_i18n/compiler/parameter_interface.h"
#include "tolvo_i18n/compiler/pattern_facts.h"
#include "tolvo_i18n/compiler/source_spans.h"
#include "vesk_support/bounded_quote.h"

namespace tolvo::i18n {

namespace fl = vesk::fluent;

// Warns about variables that messages use without a declared type, and decides which format
// operations may pass. The warning pass takes each owned message of the graph in its owner source,
// gathers its variables from the stored pattern facts or, failing an entry there, from a fresh
// walk, and reports those that the declarations lack. A failure ends the pass and drops the
// warnings gathered so far. The format gate is independent of that pass and looks only at the
// kind, the profile name and the number profiles.
std::expected<std::vector<CompilerDiagnostic>, I18nError> check_missing_param_types(const CatalogGraph& graph) {
  std::vector<CompilerDiagnostic> diagnostics;
  std::map<size_t, vesk::LineReader> lines;  // by catalog, built on first use
  ParamDeclarations room;               // for declarations the graph did not keep
  std::vector<std::string_view> used;   // the variables of one message
  for (const CatalogGraph::OwnedMessage& owned : graph.owned) {
    const std::string_view id = owned.id;
    if (owned.source == CatalogGraph::kNoSource) return std::unexpected(find_owner_source(graph, id).error());
    const size_t source = owned.source;
    const CheckedCatalog& catalog = graph.catalogs[source];
    // Skipped before the declarations are read, so a malformed declaration in a catalog with
    // another setting does not fail this pass.
    if (catalog.spec.missing_param_type != MissingParamType::kWarning) continue;
    // Relies on the owner source defining the message: the lookup result is dereferenced untested.
    const fl::Message& message = *catalog.parsed->find_message(id);
    auto declared = graph.param_declarations(source, message, room);
    if (!declared) return std::unexpected(std::move(declared.error()));
    used.clear();
    const PatternFactTable* facts = catalog.parsed->pattern_facts.get();
    const auto add_used = [&](const fl::Pattern& pattern) {
      if (const PatternFactTable::Entry* entry = facts != nullptr ? facts->find(pattern) : nullptr) {
        const auto names = facts->names.begin() + entry->variables;
        used.insert(used.end(), names, names + entry->variable_count);
      } else {
        const std::vector<std::string_view> names = pattern_variables(pattern);
        used.insert(used.end(), names.begin(), names.end());
      }
    };
    if (message.value) add_used(*message.value);
    for (const fl::Attribute& attribute : message.attributes) add_used(attribute.value);
    // Joining several patterns can repeat a name: a value using a and b with an attribute using b
    // gives a, b, b, and b would be reported twice.
    if (!message.attributes.empty()) {
      std::sort(used.begin(), used.end());
      used.erase(std::unique(used.begin(), used.end()), used.end());
    }
    for (const std::string_view name : used) {
      if ((*declared)->contains(name)) continue;
      const SourceRange place =
          first_variable_reference(message, name).value_or(SourceRange{message.id.name.start(), message.id.name.end()});
      // The line reader is built once for each catalog that has a warning and reused for its later
      // ones; a catalog without warnings never pays for it.
      const vesk::LineCol position =
          line_column(lines.try_emplace(source, catalog.spec.source, vesk::LineBreaks::LineFeed).first->second, place.start);
      diagnostics.push_back(CompilerDiagnostic{
          "tolvo.i18n.missing-param-type", "warning",
          "Message " + vesk::bounded_quote(id) + " uses $" + vesk::bounded_quote(name) +
              " without an @param type declaration.",
          catalog.spec.path, place.start, place.end, position.line, position.column, std::string(id)});
    }
  }
  // Warnings were gathered in the order of the graph's messages. Those equal in path, start and id
  // keep the order in which they were added.
  std::stable_sort(diagnostics.begin(), diagnostics.end(), [](const CompilerDiagnostic& a, const CompilerDiagnostic& b) {
    return std::tie(a.path, a.start, a.message_id) < std::tie(b.path, b.start, b.message_id);
  });
  return diagnostics;
}

std::expected<void, I18nError> check_format_operation(const ProfileMap<NumberProfile>& number_profiles,
                                                      std::string_view kind, std::optional<std::string_view> detail) {
  // Refused before the profile is looked at, so no profile can make this kind pass.
  if (kind == "datetime") {
    return std::unexpected(I18nError(
        "I18N_FORMAT_UNRATIFIED",
        "DATETIME in Fluent messages is not available until time-zone conversion and browser parity are checked"));
  }
  if (kind != "number") return {};
  if (!detail) return std::unexpected(I18nError("I18N_FORMAT_PROFILE", "number operation omitted its profile"));
  // Only the success of the lookup matters here; the profile found is dropped.
  auto profile = lookup_number_profile(number_profiles, *detail);
  if (!profile) return std::unexpected(std::move(profile.error()));
  return {};
}

}  // namespace tolvo::i18n
