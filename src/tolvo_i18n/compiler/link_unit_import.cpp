// Link-unit import: the checks of a unit and its catalogs joining a compile.
#include "tolvo_i18n/compiler/link_unit_import.h"

#include <memory>
#include <string>
#include <utility>

#include "tolvo_i18n/compiler/catalog_intake.h"
#include "tolvo_i18n/compiler/link_unit.h"
#include "tolvo_i18n/compiler/link_unit_build.h"
#include "vesk_support/bounded_quote.h"
#include "vesk_support/try.h"

namespace tolvo::i18n {
namespace {

// Turns serialized link units into the packages and checked catalogs of a running compile. For
// each input, import_link_units has read_checked_unit parse the JSON, compare schema, compiler and
// revision, and run check_link_catalog over each catalog. Nothing of a unit is appended until all
// of that has passed, so a refused unit adds nothing itself, while units before it have already
// been appended. The parsed trees are then moved behind a shared const pointer, with the
// diagnostic layout standing in as the catalog's source text.
constexpr std::string_view kCompilerVersion = "0.1.0";

std::unexpected<I18nError> fail(std::string code, std::string message) {
  return std::unexpected(I18nError(std::move(code), std::move(message)));
}

// Every entry of `entries` must be stored under its own identifier.
template <class Entries>
bool keys_match_ids(const Entries& entries) {
  // The map key and the name inside the entry are two copies of one identifier in the unit; later
  // lookups go by key, so they must agree.
  for (const auto& [id, entry] : entries)
    if (entry->id.name.text() != id) return false;
  return true;
}

std::expected<void, I18nError> check_link_catalog(const LinkCatalog& catalog) {
  if (catalog.source_digest != catalog.parsed.digest.hex()) {
    return fail("I18N_LINK_UNIT_SOURCE_DIGEST",
                "link catalog " + vesk::bounded_quote(catalog.path) + " has inconsistent source digests");
  }
  if (!keys_match_ids(catalog.parsed.messages)) {
    return fail("I18N_LINK_UNIT_MESSAGE_ID",
                "link catalog " + vesk::bounded_quote(catalog.path) + " has inconsistent message metadata");
  }
  if (!keys_match_ids(catalog.parsed.terms)) {
    return fail("I18N_LINK_UNIT_TERM_ID",
                "link catalog " + vesk::bounded_quote(catalog.path) + " has inconsistent term metadata");
  }
  // The slice check has to come first: the bidi check turns offsets into locations and relies on
  // every range lying on the layout's character boundaries.
  TOLVO_TRY_VOID(check_link_catalog_slices(catalog));
  return check_link_catalog_bidi(catalog);
}

// The refusal of a unit that could not be read: the reader's message after
// the place it stopped at, as far as it is known (the package, then the
// catalog and the message or term being read), each name bounded.
std::string unreadable_unit_message(const LinkUnitReadPlace& place, std::string_view reason) {
  std::string message = "invalid compiled link unit";
  // The package of the catalog being read is the closest hint. Without it the packages read so far
  // are named by the first alone, so three packages give the first name and "and 2 more".
  if (!place.catalog_package.empty()) {
    message += " of package ";
    vesk::append_bounded_quote(message, place.catalog_package);
  } else if (!place.packages.empty()) {
    message += " of package ";
    vesk::append_bounded_quote(message, place.packages.front());
    if (place.packages.size() > 1) message += " and " + std::to_string(place.packages.size() - 1) + " more";
  }
  message += ": ";
  if (!place.catalog_path.empty()) {
    message += "catalog ";
    vesk::append_bounded_quote(message, place.catalog_path);
    if (!place.entry.empty()) {
      message += ' ';
      vesk::append_bounded_quote(message, place.entry);
    }
    message += ": ";
  }
  message += reason;
  return message;
}

std::expected<LinkUnit, I18nError> read_checked_unit(std::string_view text) {
  LinkUnitReadPlace place;
  auto unit = read_link_unit_noting_place(text, place);
  // The reader fills `place` as it goes, so it still tells where reading stopped when no unit
  // comes back.
  if (!unit) return fail("I18N_LINK_UNIT_JSON", unreadable_unit_message(place, unit.error().message()));
  if (unit->schema_version != 1) {
    return fail("I18N_LINK_UNIT_SCHEMA", "expected link-unit schema 1, got " + std::to_string(unit->schema_version));
  }
  if (unit->compiler_version != kCompilerVersion) {
    return fail("I18N_LINK_UNIT_COMPILER",
                "link unit uses compiler " + vesk::bounded_quote(unit->compiler_version) + ", expected " +
                    std::string(kCompilerVersion));
  }
  // Recomputed from the packages and catalogs just read, so a change to either that leaves the
  // stored revision as it was ends the import here.
  if (link_unit_revision(unit->packages, unit->catalogs) != unit->revision) {
    return fail("I18N_LINK_UNIT_REVISION", "link-unit semantic revision does not match its contents");
  }
  for (const LinkCatalog& catalog : unit->catalogs) TOLVO_TRY_VOID(check_link_catalog(catalog));
  return std::move(*unit);
}

}  // namespace

std::expected<void, I18nError> import_link_units(std::vector<LinkUnitInput> units, std::vector<PackageSpec>& packages,
                                                 std::vector<CheckedCatalog>& catalogs) {
  for (LinkUnitInput& input : units) {
    LinkUnit unit = TOLVO_TRY(read_checked_unit(input.artifact_json));
    // Lets go of the JSON text before the catalogs are built, so text and trees need not be held
    // together for long. Nothing in `unit` may refer to that text from here on.
    input.artifact_json = std::string();
    for (PackageSpec& package : unit.packages) packages.push_back(std::move(package));
    for (LinkCatalog& linked : unit.catalogs) {
      // The table must be built while the parse can still be written to; the next line moves it
      // into a const object.
      linked.parsed.message_table = build_message_table(linked.parsed);
      auto parsed = std::make_shared<const ParsedCatalog>(std::move(linked.parsed));
      CatalogSpec spec;
      spec.path = std::move(linked.path);
      spec.package = std::move(linked.package);
      spec.layer = input.layer;
      spec.precedence = input.precedence;
      spec.locale = std::move(linked.locale);
      spec.source = std::move(linked.diagnostic_layout);
      spec.missing_param_type = linked.missing_param_type;
      // Reads through `parsed`, since linked.parsed has been moved from, and must run before the
      // pointer itself is moved into the catalog.
      spec.message_id_ranges = build_message_id_ranges(*parsed);
      catalogs.push_back(CheckedCatalog{std::move(spec), std::move(parsed)});
    }
  }
  return {};
}

}  // namespace tolvo::i18n
