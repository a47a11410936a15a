// Link units: the parsed catalogs of one request, without their sources,
// for another request to import; their records, strict readers, canonical
// writers, the diagnostic layout and the revision.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tolvo_i18n/compiler/compile_request.h"
#include "tolvo_i18n/compiler/parsed_catalog.h"
#include "vesk_json/reader.h"

namespace tolvo::i18n {

/// One catalog inside a link unit. It carries no layer or precedence: the
/// importing request gives both.
struct LinkCatalog {
  std::string path;
  std::string package;
  std::string locale;
  std::string source_digest;      // sha256_hex of the source (equal to parsed.digest)
  std::string diagnostic_layout;  // diagnostic_layout of the source
  MissingParamType missing_param_type = MissingParamType::kWarning;
  ParsedCatalog parsed;

  bool operator==(const LinkCatalog&) const = default;
};

/// A whole link unit.
struct LinkUnit {
  uint32_t schema_version = 1;
  std::string compiler_version;  // "0.1.0"
  std::string revision;          // link_unit_revision of packages and catalogs
  std::vector<PackageSpec> packages;
  std::vector<LinkCatalog> catalogs;

  bool operator==(const LinkUnit&) const = default;
};

/// The text of `source` with every character replaced by one of the same
/// UTF-8 length (space, U+00E9, U+20AC, U+10000), line feeds and carriage
/// returns kept: byte offsets, lines and columns agree with the source, its
/// content is gone.
std::string diagnostic_layout(std::string_view source);

/// Appends {"name":…,"source_locale":…,"exports":[…]}.
void write_package_spec_json(const PackageSpec& package, std::string& out);
/// Appends a link catalog with its members in write order.
void write_link_catalog_json(const LinkCatalog& catalog, std::string& out);
/// Appends the whole unit: schema_version, compiler_version, revision,
/// packages, catalogs.
void write_link_unit_json(const LinkUnit& unit, std::string& out);

/// The revision of a unit: sha256_hex of ["0.1.0",[packages…],[catalogs…]]
/// written canonically. (Writing into memory cannot fail, so the
/// "I18N_LINK_UNIT_JSON" writer failure never arises.)
std::string link_unit_revision(const std::vector<PackageSpec>& packages, const std::vector<LinkCatalog>& catalogs);

/// Reads a JSON array of link catalogs at the reader's position (strict:
/// all seven members required, unknown ones refused).
vesk::json::Result<std::vector<LinkCatalog>> read_link_catalogs(vesk::json::Reader& reader);

/// Where the reading of a link unit stopped, as far as it is known: the
/// packages read before, and the catalog (its path and package, when they
/// were read) and its message or term ("message <id>" or "term -<id>")
/// being read. Empty texts are unknown.
struct LinkUnitReadPlace {
  std::vector<std::string> packages;
  std::string catalog_path;
  std::string catalog_package;
  std::string entry;
};

/// Reads `text` as one link unit (strict, every member required, at most
/// 127 levels of nesting), then only white space. Checks shape only: the
/// versions, digests and revision are the import's business.
vesk::json::Result<LinkUnit> read_link_unit(std::string_view text);
/// The same; on a failure, `place` tells where it stopped.
vesk::json::Result<LinkUnit> read_link_unit_noting_place(std::string_view text, LinkUnitReadPlace& place);

}  // namespace tolvo::i18n
