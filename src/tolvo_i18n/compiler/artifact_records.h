// Records of the compiled artifact: the metadata of an output's parameters
// (which manifest entries share) and the compile's warnings. Their readers
// and writers live with the artifact format; the manifest itself is in
// manifest.h.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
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

}  // namespace tolvo::i18n
