// TemplateCompileError: why a template could not be lowered to code values.
#pragma once

#include <cstdint>
#include <string>

namespace tolvo::template_parser {

/// A failure of the template compiler. `Syntax` failures are faults of the
/// template as written (a bad `is` on `<c-element>`); `Value` failures are
/// trees the parser never produces, reported rather than trusted.
struct TemplateCompileError {
  enum class Kind : uint8_t { Value, Syntax };

  Kind kind = Kind::Value;
  std::string message;

  static TemplateCompileError value(std::string message) { return {Kind::Value, std::move(message)}; }
  static TemplateCompileError syntax(std::string message) { return {Kind::Syntax, std::move(message)}; }

  friend bool operator==(const TemplateCompileError&, const TemplateCompileError&) = default;
};

}  // namespace tolvo::template_parser
