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
// overwrite part of the unit's text, or (tampering) become the value of one
// of the unit's text elements, string literals or number literals, padded
// or cut to the same byte length, the unit's revision recomputed.
//
// Checked: no input stops the compiler; an artifact the compiler wrote
// always loads; every output of the loaded catalog resolves without a stop
// and every locale's browser artifact over all its outputs is built; after
// any failure the same cache still compiles a valid request. A tampered
// value the import accepts parses back, in Fluent source of its own, as a
// value of the same kind and nothing more.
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
#include "tolvo_i18n/compiler/link_unit.h"
#include "tolvo_i18n/compiler/link_unit_build.h"
#include "tolvo_i18n/compiler/link_unit_import.h"
#include "tolvo_i18n/compiler/resolution.h"
#include "vesk_fluent/parser.h"
#include "vesk_json/writer.h"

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

// The kinds of value a tampered unit changes, by the JSON that opens one.
struct TamperKind {
  std::string_view opening;
  enum { kText, kString, kNumber } kind;
};
constexpr TamperKind kTamperKinds[] = {
    {"\"type\":\"TextElement\",\"value\":[", TamperKind::kText},
    {"\"type\":\"StringLiteral\",\"value\":[", TamperKind::kString},
    {"\"type\":\"NumberLiteral\",\"value\":[", TamperKind::kNumber},
};

// `patch` cut or padded with spaces to exactly `size` bytes, cut only
// between characters.
std::string same_length(std::string_view patch, size_t size) {
  std::string value(patch.substr(0, std::min(patch.size(), size)));
  while (!vesk::is_valid_utf8(value)) value.pop_back();
  value.resize(size, ' ');
  return value;
}

// Whether Fluent source made around `value` parses as one message whose
// value holds it as one value of its kind and nothing more: the oracle of
// what an import may let through.
bool parses_as_one_value(const std::string& value, TamperKind tamper) {
  namespace fl = vesk::fluent;
  std::string source = "m = ";
  if (tamper.kind == TamperKind::kText) {
    // As lowering writes it: after a word, continuation lines indented.
    source += "x";
    for (size_t i = 0; i < value.size(); ++i) {
      source += value[i];
      if (value[i] == '\n' && i + 1 < value.size()) source += "    ";
    }
  } else if (tamper.kind == TamperKind::kString) {
    source += "{ \"" + value + "\" }";
  } else {
    source += "{ " + value + " }";
  }
  source += "\n";
  const fl::ParseResult parsed = fl::parse_resource(fl::source_slice_from_str(source));
  if (!parsed.errors.empty() || parsed.resource.entries.size() != 1) return false;
  const auto* message = std::get_if<fl::Message>(&parsed.resource.entries[0].value);
  if (message == nullptr || !message->attributes.empty() || !message->value) return false;
  const auto& elements = message->value->elements;
  if (tamper.kind == TamperKind::kText) {
    return std::all_of(elements.begin(), elements.end(),
                       [](const fl::PatternElement& e) { return std::holds_alternative<fl::TextElement>(e.value); });
  }
  if (elements.size() != 1 || !std::holds_alternative<fl::Placeable>(elements[0].value)) return false;
  const auto* inline_expression =
      std::get_if<fl::InlineExpression>(&std::get<fl::Placeable>(elements[0].value).expression->value);
  if (inline_expression == nullptr) return false;
  if (tamper.kind == TamperKind::kString) {
    const auto* literal = std::get_if<fl::StringLiteral>(&inline_expression->value);
    return literal != nullptr && literal->value.text() == value;
  }
  const auto* number = std::get_if<fl::NumberLiteral>(&inline_expression->value);
  return number != nullptr && number->value.text() == value;
}

// The unit with the value of its `which`-th value of kind `kind_choice`
// replaced by `patch` of the same byte length, its revision recomputed;
// empty when the unit has no such value. `tamper` and `value` tell what was
// put in.
std::string tampered_unit(const std::string& unit, uint8_t kind_choice, uint8_t which, std::string_view patch,
                          TamperKind& tamper, std::string& value) {
  tamper = kTamperKinds[kind_choice % std::size(kTamperKinds)];
  std::vector<size_t> places;
  for (size_t at = unit.find(tamper.opening); at != std::string::npos; at = unit.find(tamper.opening, at + 1))
    places.push_back(at + tamper.opening.size());
  if (places.empty()) return {};
  // The old value's JSON string, from its opening quote to past its
  // closing one.
  const size_t start = places[which % places.size()];
  if (start >= unit.size() || unit[start] != '"') return {};
  size_t end = start + 1;
  while (end < unit.size() && unit[end] != '"') end += unit[end] == '\\' ? 2 : 1;
  if (end >= unit.size()) return {};
  ++end;
  vesk::json::Reader reader(std::string_view(unit).substr(start, end - start), 1);
  auto old = reader.read_string();
  if (!old) return {};
  value = same_length(patch, old->size());
  std::string changed = unit.substr(0, start);
  vesk::json::write_string(changed, value);
  changed += unit.substr(end);
  auto read = i18n::read_link_unit(changed);
  if (!read) return {};
  read->revision = i18n::link_unit_revision(read->packages, read->catalogs);
  std::string out;
  i18n::write_link_unit_json(*read, out);
  return out;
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
  // Mode 3 with bit 4 of its byte set tampers with one value instead.
  const bool tamper = unit_mode == 3 && (control(bytes, 3) & 4) != 0;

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
    if (tamper && pieces.size() > 1 && !unit.empty()) {
      TamperKind kind{};
      std::string value;
      unit = tampered_unit(unit, control(bytes, 5), control(bytes, 6), pieces.back(), kind, value);
      if (unit.empty()) return 0;
      // What the import lets through must parse back as it is.
      i18n::CompileRequest probe = base_request(3, 0, 0);
      std::vector<i18n::CheckedCatalog> imported;
      std::vector<i18n::LinkUnitInput> one;
      one.push_back({unit, "imported", 5});
      if (i18n::import_link_units(std::move(one), probe.packages, imported)) require(parses_as_one_value(value, kind));
    } else if (unit_mode >= 2 && pieces.size() > 1 && !unit.empty()) {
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
