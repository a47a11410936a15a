// Small projects through the driver.
#include "project_fixture.h"

#include <variant>

namespace tolvo::i18n::testing {

// Fills a CompileRequest through chained calls, then hands it to the driver and renders the result
// as text. The setters only store what they are given, so bad input surfaces as an error from
// build, not at the call that added it. Since build works on a copy, one project can be built
// repeatedly.
Project& Project::package(std::string name, std::string source_locale, std::vector<std::string> exports) {
  request_.packages.push_back(PackageSpec{std::move(name), std::move(source_locale), std::move(exports)});
  return *this;
}

Project& Project::catalog(std::string path, std::string package, std::string locale, std::string source,
                          std::string layer, int32_t precedence) {
  CatalogSpec spec;
  spec.path = std::move(path);
  spec.package = std::move(package);
  spec.locale = std::move(locale);
  spec.source = std::move(source);
  spec.layer = std::move(layer);
  spec.precedence = precedence;
  request_.catalogs.push_back(std::move(spec));
  return *this;
}

Project& Project::fallback(std::string locale, std::vector<std::string> targets) {
  // A second call for the same locale replaces its targets, whereas packages and catalogs
  // accumulate, duplicates included.
  request_.fallbacks.insert_or_assign(std::move(locale), std::move(targets));
  return *this;
}

Project& Project::active(std::vector<std::string> locales) {
  request_.active_locales = std::move(locales);
  return *this;
}

std::expected<CompileGraph, I18nError> Project::build() const {
  CompilerState state;
  // The driver takes its request by move, so a const build has to give it a copy. The initializers
  // are positional and must follow the member order; the sixth member always starts empty,
  // whatever request_ holds there.
  CompileRequest copy{request_.schema_version, request_.active_locales, request_.fallbacks, request_.packages,
                      clone_catalog_specs(request_.catalogs),        {},
                      clone_format_registry(request_.formats)};
  return build_compile_graph(state, std::move(copy));
}

std::string Project::outcome() const {
  auto built = build();
  return built ? "ok" : describe(built.error());
}

std::string describe(const I18nError& error) {
  std::string out = error.code + " " + error.message;
  if (error.path) {
    // Missing positions print as 0, so a path alone gives "@a.ftl:0-0 0:0".
    out += " @" + *error.path + ":" + std::to_string(error.start.value_or(0)) + "-" +
           std::to_string(error.end.value_or(0)) + " " + std::to_string(error.line.value_or(0)) + ":" +
           std::to_string(error.column.value_or(0));
  }
  if (error.message_id) out += " #" + *error.message_id;
  return out;
}

}  // namespace tolvo::i18n::testing
