// Small projects for the compiler's graph passes: a compile request built
// in code and run through the driver up to the catalog graph.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "tolvo_i18n/compiler/compile_driver.h"

namespace tolvo::i18n::testing {

class Project {
 public:
  /// A project whose only active locale is "en".
  Project() { request_.schema_version = 1; request_.active_locales = {"en"}; }

  Project& package(std::string name, std::string source_locale = "en", std::vector<std::string> exports = {});
  /// A catalog of `package`; path, layer and precedence follow the arguments.
  Project& catalog(std::string path, std::string package, std::string locale, std::string source,
                   std::string layer = "base", int32_t precedence = 0);
  Project& fallback(std::string locale, std::vector<std::string> targets);
  Project& active(std::vector<std::string> locales);

  /// The driver's steps up to the graph, on a fresh cache.
  std::expected<CompileGraph, I18nError> build() const;
  /// "ok", or the failure as "CODE message", followed by " @path:start-end
  /// line:column" when it is located and " #message_id" when it has one.
  std::string outcome() const;

  CompileRequest& request() { return request_; }

 private:
  CompileRequest request_;
};

/// A failure written as `Project::outcome` writes it.
std::string describe(const I18nError& error);

}  // namespace tolvo::i18n::testing
