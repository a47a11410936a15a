// Link-unit records: layout, writers, readers and revision.
#include "tolvo_i18n/compiler/link_unit.h"

#include "tolvo_i18n/compiler/fluent_tree_json.h"
#include "tolvo_i18n/compiler/json_fields.h"
#include "vesk_json/record.h"
#include "vesk_json/writer.h"
#include "vesk_sha256/sha256.h"
#include "vesk_support/try.h"
#include "vesk_unicode/utf8_decode.h"

namespace tolvo::i18n {
namespace {

namespace json = vesk::json;
using json::Field;
using json::Reader;
using json::Result;

std::string_view missing_param_type_text(MissingParamType value) {
  switch (value) {
    case MissingParamType::kIgnore:
      return "ignore";
    case MissingParamType::kWarning:
      return "warning";
    case MissingParamType::kError:
      return "error";
  }
  // Only a value outside the enumerators gets here; it is written like the default of LinkCatalog.
  return "warning";
}

Result<LinkCatalog> read_link_catalog(Reader& reader, LinkUnitReadPlace& place) {
  static constexpr Field kFields[] = {{"path"},          {"package"},           {"locale"}, {"source_digest"},
                                      {"diagnostic_layout"}, {"missing_param_type"}, {"parsed"}};
  LinkCatalog catalog;
  // The order must match the first five entries of kFields, because the field index picks the
  // target; moving a name in one list alone would put texts into the wrong members.
  std::string* texts[] = {&catalog.path, &catalog.package, &catalog.locale, &catalog.source_digest,
                          &catalog.diagnostic_layout};
  auto read = json::read_record(reader, {"LinkCatalog", kFields}, [&](size_t i) -> Result<void> {
    if (i < 5) {
      *texts[i] = TOLVO_TRY(reader.read_string());
    } else if (i == 5) {
      catalog.missing_param_type = TOLVO_TRY(read_missing_param_type(reader));
    } else {
      // The entry being read is noted in the caller's place, so it outlives this function when the
      // parse fails.
      catalog.parsed = TOLVO_TRY(read_parsed_catalog_noting_entry(reader, place.entry));
    }
    return {};
  });
  if (!read) {
    // What was read of the catalog names it (a unit writes its path and
    // package before its parse).
    place.catalog_path = std::move(catalog.path);
    // The local catalog is discarded on this path, so its texts can be moved out; a member not yet
    // read leaves an empty text.
    place.catalog_package = std::move(catalog.package);
    return std::unexpected(std::move(read.error()));
  }
  return catalog;
}

}  // namespace

// Walks the source one character at a time and appends a replacement of equal byte length. For
// example "a = é" and a line feed, 4 + 2 + 1 bytes, become four spaces, U+00E9 and the line feed,
// again 7 bytes. Ranges recorded against the source therefore still fall on character boundaries
// of the layout.
std::string diagnostic_layout(std::string_view source) {
  std::string layout;
  layout.reserve(source.size());
  size_t pos = 0;
  while (pos < source.size()) {
    const auto byte = static_cast<unsigned char>(source[pos]);
    if (byte < 0x80) {
      // Line breaks are kept because line and column numbers are counted from them.
      layout += (byte == '\n' || byte == '\r') ? static_cast<char>(byte) : ' ';
      ++pos;
      continue;
    }
    const uint32_t length = vesk::decode_utf8_at(source, pos, source.size()).length;
    switch (length) {
      case 2:
        layout += "\xc3\xa9";
        break;
      case 3:
        layout += "\xe2\x82\xac";
        break;
      case 4:
        layout += "\xf0\x90\x80\x80";
        break;
      default:  // a byte that starts no character keeps its one byte
        layout += ' ';
        break;
    }
    pos += length;
  }
  return layout;
}

// The bytes written here also go into link_unit_revision, so a change of member order or spelling
// changes the revision of every unit that has packages.
void write_package_spec_json(const PackageSpec& package, std::string& out) {
  out += "{\"name\":";
  json::write_string(out, package.name);
  out += ",\"source_locale\":";
  json::write_string(out, package.source_locale);
  out += ",\"exports\":";
  write_json_array(package.exports, out, [](const std::string& id, std::string& o) { json::write_string(o, id); });
  out += '}';
}

void write_link_catalog_json(const LinkCatalog& catalog, std::string& out) {
  out += "{\"path\":";
  json::write_string(out, catalog.path);
  out += ",\"package\":";
  json::write_string(out, catalog.package);
  out += ",\"locale\":";
  json::write_string(out, catalog.locale);
  out += ",\"source_digest\":";
  json::write_string(out, catalog.source_digest);
  out += ",\"diagnostic_layout\":";
  json::write_string(out, catalog.diagnostic_layout);
  out += ",\"missing_param_type\":";
  // The setting is part of the hashed text too, so two units that differ only in it have different
  // revisions.
  json::write_string(out, missing_param_type_text(catalog.missing_param_type));
  out += ",\"parsed\":";
  write_parsed_catalog_json(catalog.parsed, out);
  out += '}';
}

void write_link_unit_json(const LinkUnit& unit, std::string& out) {
  json::ObjectWriter object(out);
  object.begin();
  write_json_u32_field(object, "schema_version", unit.schema_version);
  json::write_string(object.key("compiler_version"), unit.compiler_version);
  json::write_string(object.key("revision"), unit.revision);
  write_json_array(unit.packages, object.key("packages"), write_package_spec_json);
  write_json_array(unit.catalogs, object.key("catalogs"), write_link_catalog_json);
  object.end();
}

// Hashes the version text and both lists as one JSON array. The revision cannot cover itself, and
// schema_version is left out as well. Order counts: the same catalogs in another order give
// another revision, so callers need a fixed order to get repeatable units.
std::string link_unit_revision(const std::vector<PackageSpec>& packages, const std::vector<LinkCatalog>& catalogs) {
  std::string text = "[\"0.1.0\",";
  write_json_array(packages, text, write_package_spec_json);
  text += ',';
  write_json_array(catalogs, text, write_link_catalog_json);
  text += ']';
  return vesk::sha256_hex(text);
}

namespace {

Result<std::vector<LinkCatalog>> read_link_catalogs(Reader& reader, LinkUnitReadPlace& place) {
  std::vector<LinkCatalog> catalogs;
  TOLVO_TRY_VOID(json::read_sequence(reader, [&]() -> Result<void> {
    // The first failing catalog ends the sequence, so its path and package are the ones left in
    // place.
    catalogs.push_back(TOLVO_TRY(read_link_catalog(reader, place)));
    return {};
  }));
  return catalogs;
}

}  // namespace

Result<std::vector<LinkCatalog>> read_link_catalogs(Reader& reader) {
  // Callers of this overload get only the error, so the noted place is thrown away.
  LinkUnitReadPlace place;
  return read_link_catalogs(reader, place);
}

Result<LinkUnit> read_link_unit(std::string_view text) {
  LinkUnitReadPlace place;
  return read_link_unit_noting_place(text, place);
}

Result<LinkUnit> read_link_unit_noting_place(std::string_view text, LinkUnitReadPlace& place) {
  static constexpr Field kFields[] = {
      {"schema_version"}, {"compiler_version"}, {"revision"}, {"packages"}, {"catalogs"}};
  LinkUnit unit;
  // The limit counts containers inside the outermost one: 126 of them and the unit's own object
  // make 127 levels.
  auto read = json::read_whole(text, kRequestDepthLimit, [&](Reader& reader) {
    return json::read_record(reader, {"LinkUnit", kFields}, [&](size_t i) -> Result<void> {
      switch (i) {
        case 0:
          unit.schema_version = TOLVO_TRY(read_json_u32(reader));
          return {};
        case 1:
          unit.compiler_version = TOLVO_TRY(reader.read_string());
          return {};
        case 2:
          unit.revision = TOLVO_TRY(reader.read_string());
          return {};
        case 3:
          unit.packages = TOLVO_TRY(read_package_specs(reader));
          return {};
        // The remaining index is 4, the catalogs; a field added to kFields needs its own case
        // before this one.
        default:
          unit.catalogs = TOLVO_TRY(read_link_catalogs(reader, place));
          return {};
      }
    });
  });
  if (!read) {
    // Names are appended, so place should start out empty. If the failure lies within the package
    // list itself, unit.packages was never assigned and no name is added.
    for (PackageSpec& package : unit.packages) place.packages.push_back(std::move(package.name));
    return std::unexpected(std::move(read.error()));
  }
  return unit;
}

}  // namespace tolvo::i18n
