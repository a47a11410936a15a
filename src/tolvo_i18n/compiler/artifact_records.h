// Records of the compiled artifact's manifest: what one public output
// resolves to in one locale, and the metadata of its parameters. Their
// readers and writers live with the artifact format.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tolvo_i18n/compiler/json_fields.h"

namespace tolvo::i18n {

/// One place that gives a parameter its type.
struct ParameterDeclarationMetadata {
  std::string path;     // catalog holding the place
  uint64_t start = 0;   // byte offset in that catalog's source
  uint64_t end = 0;     // exclusive
  uint64_t line = 0;    // 1-based line of `start`
  uint64_t column = 0;  // 1-based column of `start`, in characters
  std::optional<std::string> description;  // of the @param line; none for assumed "scalar" types
  bool annotated = false;  // an @param declaration, not an assumed "scalar" at a place of use

  bool operator==(const ParameterDeclarationMetadata&) const = default;
};

/// One parameter of an output.
struct ParameterMetadata {
  std::string type_name;  // "str", "int", "Decimal", "datetime", "Slot" or "scalar"
  bool direct = false;    // used by the output's own owner-source pattern, not only inherited
  std::vector<ParameterDeclarationMetadata> declarations;

  bool operator==(const ParameterMetadata&) const = default;
};

/// One warning of a successful compile.
struct CompilerDiagnostic {
  std::string code;      // such as "tolvo.i18n.missing-param-type"
  std::string severity;  // "warning"
  std::string message;
  std::string path;     // catalog the warning points into
  uint64_t start = 0;   // byte offset in that catalog's source
  uint64_t end = 0;     // exclusive
  uint64_t line = 0;    // 1-based line of `start`
  uint64_t column = 0;  // 1-based column of `start`, in characters
  std::string message_id;

  bool operator==(const CompilerDiagnostic&) const = default;
};

/// The parameters of one public output: the contract a caller must meet and
/// the interface it comes from. They do not depend on the locale, so the
/// manifest entries of one output share one record.
struct OutputParameters {
  StringMap contract;  // parameter name -> type name
  std::map<std::string, ParameterMetadata, std::less<>> interface;  // parameter name -> metadata

  bool operator==(const OutputParameters&) const = default;
};

/// What one public output resolves to in one locale.
struct ManifestEntry {
  std::string owner;                // package owning the output's message
  std::string owner_source_locale;  // that package's source locale
  std::string definition_path;      // owner source catalog defining the output
  uint64_t definition_start = 0;
  uint64_t definition_end = 0;
  uint64_t definition_line = 0;
  uint64_t definition_column = 0;
  std::string bundle_locale;  // key of `artifacts` whose text holds the compiled message
  std::string internal_id;    // the compiled message's id in that bundle
  /// Contract and interface; null reads as no parameters. Never changed
  /// through the pointer: `edit_parameters` gives an entry its own copy.
  std::shared_ptr<const OutputParameters> parameters;
  std::string selected_layer;  // layer of the catalog whose definition was selected
  std::string selected_path;   // path of that catalog

  /// Parameter name -> type name.
  const StringMap& contract() const { return parameters_or_none().contract; }
  /// Parameter name -> metadata.
  const std::map<std::string, ParameterMetadata, std::less<>>& interface() const {
    return parameters_or_none().interface;
  }
  /// A record of this entry's own, starting as a copy of its parameters,
  /// for a reader or an editor to fill.
  OutputParameters& edit_parameters() {
    auto own = std::make_shared<OutputParameters>(parameters_or_none());
    OutputParameters& fields = *own;
    parameters = std::move(own);
    return fields;
  }

  /// Equal fields, parameters by content.
  bool operator==(const ManifestEntry& other) const {
    return owner == other.owner && owner_source_locale == other.owner_source_locale &&
           definition_path == other.definition_path && definition_start == other.definition_start &&
           definition_end == other.definition_end && definition_line == other.definition_line &&
           definition_column == other.definition_column && bundle_locale == other.bundle_locale &&
           internal_id == other.internal_id && selected_layer == other.selected_layer &&
           selected_path == other.selected_path && parameters_or_none() == other.parameters_or_none();
  }

 private:
  const OutputParameters& parameters_or_none() const {
    static const OutputParameters kNone;
    return parameters != nullptr ? *parameters : kNone;
  }
};

}  // namespace tolvo::i18n
