// Writing the browser parser artifact.
#include "tolvo_i18n/compiler/browser_parser_artifact.h"

#include "tolvo_i18n/compiler/json_fields.h"
#include "vesk_json/writer.h"
#include "vesk_sha256/sha256.h"
#include "vesk_unicode/utf8_encode.h"

namespace tolvo::i18n {
namespace {

namespace json = vesk::json;

}  // namespace

// Serialises parsing symbols straight into one growing string: a key call returns the buffer, and
// the value must be appended there before the next key. The larger writers nest the smaller ones,
// so a number object has the same form in the number map and inside a percent entry. Keys are
// written in byte order and the maps iterate in name order, so equal input yields equal bytes,
// which the revision hash depends on.
void write_number_symbols(const NumberParseSymbols& symbols, std::string& out) {
  json::ObjectWriter object(out);
  object.begin();
  json::write_string(object.key("decimal"), symbols.decimal);
  std::string& digits = object.key("digits");
  digits += '[';
  std::string digit;
  bool first = true;
  for (const char32_t cp : symbols.digits) {
    json::write_separator(digits, first);
    digit.clear();
    // A digit may take several bytes: U+0660 becomes the two bytes D9 A0, still one JSON string.
    vesk::append_utf8(cp, digit);
    json::write_string(digits, digit);
  }
  digits += ']';
  json::write_string(object.key("grouping"), symbols.grouping);
  json::write_string(object.key("minus_prefix"), symbols.minus_prefix);
  json::write_string(object.key("minus_suffix"), symbols.minus_suffix);
  write_number_notation_field(object, symbols.notation);
  json::write_string(object.key("plus_prefix"), symbols.plus_prefix);
  json::write_string(object.key("plus_suffix"), symbols.plus_suffix);
  write_json_u64_field(object, "primary_group", symbols.primary_group);
  write_json_u64_field(object, "secondary_group", symbols.secondary_group);
  object.end();
}

void write_number_symbols_map(const NumberSymbolsMap& symbols, std::string& out) {
  json::ObjectWriter object(out);
  object.begin();
  for (const auto& [name, entry] : symbols) write_number_symbols(entry, object.key(name));
  object.end();
}

void write_percent_symbols_map(const PercentSymbolsMap& symbols, std::string& out) {
  json::ObjectWriter object(out);
  object.begin();
  for (const auto& [name, entry] : symbols) {
    json::ObjectWriter percent(object.key(name));
    percent.begin();
    write_percent_affix_field(percent, entry.affix);
    write_number_symbols(entry.numbers, percent.key("numbers"));
    // The array goes into the same buffer as the objects around it, so each pattern object must
    // end before the next separator, and the array must close before the percent entry does.
    std::string& patterns = percent.key("patterns");
    patterns += '[';
    bool first = true;
    for (const PercentPattern& pattern : entry.patterns) {
      json::write_separator(patterns, first);
      json::ObjectWriter item(patterns);
      item.begin();
      json::write_bool(item.key("negative"), pattern.negative);
      json::write_string(item.key("prefix"), pattern.prefix);
      json::write_string(item.key("suffix"), pattern.suffix);
      item.end();
    }
    patterns += ']';
    percent.end();
  }
  object.end();
}

std::string write_browser_parser_artifact(std::string_view locale, std::string_view formats_revision,
                                          const NumberSymbolsMap& number, const PercentSymbolsMap& percent) {
  // The revision array holds the two maps exactly as the artifact does, so
  // they are written once and copied.
  std::string revision_text = "[1,";
  json::write_string(revision_text, locale);
  revision_text += ',';
  json::write_string(revision_text, formats_revision);
  revision_text += ',';
  // Offsets are kept instead of views because later appends may reallocate the text. With locale
  // "de", formats revision "r1" and two empty maps, number_start is 13 and number_end 15; the
  // comma sits at 15, so percent spans 16 to percent_end, 18.
  const size_t number_start = revision_text.size();
  write_number_symbols_map(number, revision_text);
  const size_t number_end = revision_text.size();
  revision_text += ',';
  write_percent_symbols_map(percent, revision_text);
  const size_t percent_end = revision_text.size();
  revision_text += ']';
  const std::string revision = vesk::sha256_hex(revision_text);

  const std::string_view maps(revision_text);
  std::string out;
  out.reserve(revision_text.size() + 192);
  json::ObjectWriter object(out);
  object.begin();
  json::write_string(object.key("formats_revision"), formats_revision);
  json::write_string(object.key("locale"), locale);
  object.key("number") += maps.substr(number_start, number_end - number_start);
  object.key("percent") += maps.substr(number_end + 1, percent_end - number_end - 1);
  // The revision cannot cover itself, so it is hashed from the array before this object is built.
  json::write_string(object.key("revision"), revision);
  write_json_u32_field(object, "schema_version", 1);
  object.end();
  return out;
}

}  // namespace tolvo::i18n
