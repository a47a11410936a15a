// Fuzz target of the catalog compiler: whole compile requests assembled from
// the input, compiled, written, loaded and used.
//
// Input layout (valid UTF-8 only, as every request from Python is): pieces
// separated by NUL bytes. The first piece is control bytes: how many active
// locales (of en, de, en-US, fr), which fallbacks, which format profiles,
// whether a link unit is embedded and how it is damaged, and the
// missing-parameter rule. Every further piece is the Fluent source of one
// catalog; with a link unit, every third catalog belongs to the unit's
// package and is compiled into the unit first, and the last piece may
// overwrite part of the unit's text.
//
// Checked: no input stops the compiler; an artifact the compiler wrote
// always loads; every output of the loaded catalog resolves without a stop
// and every locale's browser artifact over all its outputs is built; after
// any failure the same cache still compiles a valid request.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "tolvo_i18n/compiler/artifact_loader.h"
#include "tolvo_i18n/compiler/browser_artifact.h"
#include "tolvo_i18n/compiler/compile_driver.h"
#include "tolvo_i18n/compiler/link_unit_build.h"
#include "tolvo_i18n/compiler/resolution.h"

namespace {

namespace i18n = tolvo::i18n;
using vesk::fuzzing::require;

constexpr std::string_view kLocales[] = {"en", "de", "en-US", "fr"};

std::vector<std::string_view> split_pieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t at = text.find('\0'); at != std::string_view::npos; at = text.find('\0', start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

uint8_t control(std::string_view bytes, size_t index) {
  return index < bytes.size() ? static_cast<uint8_t>(bytes[index]) : 0;
}

i18n::CatalogSpec catalog(size_t index, size_t locale, std::string package, std::string_view source,
                          uint8_t missing) {
  i18n::CatalogSpec spec;
  spec.path = "c" + std::to_string(index) + ".ftl";
  spec.package = std::move(package);
  spec.layer = "base";
  spec.precedence = static_cast<int32_t>(index % 2);
  spec.locale = std::string(kLocales[locale % std::size(kLocales)]);
  spec.source = std::string(source);
  spec.missing_param_type = static_cast<i18n::MissingParamType>(missing % 3);
  return spec;
}

i18n::CompileRequest base_request(uint8_t locales, uint8_t fallbacks, uint8_t formats) {
  i18n::CompileRequest request;
  request.schema_version = 1;
  for (size_t i = 0; i <= locales % std::size(kLocales); ++i) request.active_locales.emplace_back(kLocales[i]);
  if (fallbacks & 1) request.fallbacks["en-US"] = {"en"};
  if (fallbacks & 2) request.fallbacks["de"] = {"en"};
  if (fallbacks & 4) request.fallbacks["fr"] = {"de", "en"};
  if (formats & 1) request.formats.number.emplace("p", i18n::NumberProfile{});
  if (formats & 2) request.formats.percent.emplace("p", i18n::PercentProfile{});
  if (formats & 4) request.formats.number.emplace("a b", i18n::NumberProfile{});
  request.packages.push_back({"app", "en", {}});
  return request;
}

// The link unit of `catalogs` in package "lib", compiled on its own cache;
// empty when the catalogs do not compile.
std::string link_unit(std::vector<i18n::CatalogSpec> catalogs) {
  i18n::CompileRequest request = base_request(3, 0, 0);
  request.packages = {{"lib", "en", {}}};
  request.catalogs = i18n::clone_catalog_specs(catalogs);
  i18n::CompilerState state;
  if (!i18n::compile_catalog_graph(state, std::move(request))) return {};
  i18n::sort_catalogs_by_key(catalogs);
  auto linked = i18n::collect_link_unit_catalogs(state, std::move(catalogs));
  require(linked.has_value());
  return i18n::write_link_unit_text({{"lib", "en", {}}}, std::move(*linked));
}

// A typed argument for each parameter of `contract`.
std::string arguments(const i18n::StringMap& contract) {
  std::string out = "{";
  for (const auto& [name, type] : contract) {
    if (out.size() > 1) out += ',';
    std::string value = type == "int" ? "3" : type == "Decimal" ? "1.5" : "v";
    std::string wire = type == "Decimal" ? "decimal" : type == "Slot" ? "str" : type;
    out += "\"" + name + "\":[\"" + wire + "\",\"" + value + "\"]";
  }
  return out + "}";
}

// Compiles `request` on `state`, writes and loads the artifact and uses the
// catalog; true when it compiled.
bool compile_and_use(i18n::CompilerState& state, i18n::CompileRequest request) {
  std::string text;
  auto result = i18n::compile_catalog_artifact(state, std::move(request), text);
  if (!result) return false;
  // The text reads back as the records it was written from, so loading
  // either gives the same catalog, or the same refusal: a compile whose
  // artifact does not load fails with the loader's error (an empty message
  // value lowers to a message the loader refuses).
  auto written = i18n::load_written_artifact(std::move(*result));
  auto loaded = i18n::load_compiled_artifact(text);
  if (!written) {
    require(!loaded.has_value() && loaded.error().code == written.error().code &&
            loaded.error().message == written.error().message);
    return false;
  }
  require(loaded.has_value() && written->revision == loaded->revision && written->manifest == loaded->manifest &&
          written->artifacts == loaded->artifacts &&
          written->compiled_text.parts() == loaded->compiled_text.parts() &&
          written->compiled_text.markers().size() == loaded->compiled_text.markers().size());
  for (const auto& [locale, outputs] : loaded->manifest) {
    std::string all = "{\"outputs\":[";
    for (const auto& [output, entry] : outputs) {
      const size_t dot = output.find('.');
      const std::string_view id = std::string_view(output).substr(0, dot);
      std::optional<std::string_view> attribute;
      if (dot != std::string::npos) attribute = std::string_view(output).substr(dot + 1);
      (void)i18n::resolve_message_json(*loaded, locale, id, arguments(entry.contract()), attribute);
      if (all.back() != '[') all += ',';
      all.append("\"").append(output).append("\"");
    }
    all += "]}";
    // Output names are Fluent identifiers, so they need no escaping.
    require(i18n::build_browser_artifact(*loaded, locale, all).has_value());
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = vesk::fuzzing::as_text(data, size);
  if (!vesk::is_valid_utf8(input)) return 0;
  const std::vector<std::string_view> pieces = split_pieces(input);
  const std::string_view bytes = pieces.front();
  const uint8_t unit_mode = control(bytes, 3) % 4;

  i18n::CompileRequest request = base_request(control(bytes, 0), control(bytes, 1), control(bytes, 2));
  std::vector<i18n::CatalogSpec> unit_catalogs;
  for (size_t i = 1; i < pieces.size(); ++i) {
    const bool in_unit = unit_mode != 0 && i % 3 == 2;
    // The unit's first catalog is in its source locale.
    i18n::CatalogSpec spec =
        catalog(i, in_unit ? i / 3 : i, in_unit ? "lib" : "app", pieces[i], control(bytes, 4));
    (in_unit ? unit_catalogs : request.catalogs).push_back(std::move(spec));
  }
  if (unit_mode != 0) {
    std::string unit = link_unit(std::move(unit_catalogs));
    if (unit_mode >= 2 && pieces.size() > 1 && !unit.empty()) {
      // Overwrite part of the unit with the last piece, where the control
      // bytes say; mode 3 keeps the length and so the offsets' meaning.
      const std::string_view patch = pieces.back();
      const size_t at = (control(bytes, 5) << 8 | control(bytes, 6)) % unit.size();
      if (unit_mode == 2) {
        unit.replace(at, std::min(patch.size(), unit.size() - at), patch);
      } else {
        unit.replace(at, std::min(patch.size(), unit.size() - at), patch.substr(0, unit.size() - at));
      }
    }
    if (vesk::is_valid_utf8(unit)) request.link_units.push_back({std::move(unit), "imported", 5});
  }

  i18n::CompilerState state;
  if (!compile_and_use(state, std::move(request))) {
    // A failed compile leaves a cache that still serves a valid request.
    i18n::CompileRequest valid = base_request(0, 0, 0);
    valid.catalogs.push_back(catalog(0, 0, "app", "hello = Hello { $name }\n", 0));
    require(compile_and_use(state, std::move(valid)));
  }
  return 0;
}
