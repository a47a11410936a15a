// The diagnostic JSON of a localisation failure.
#include "tolvo_i18n/compiler/i18n_error.h"

#include "tolvo_i18n/compiler/json_fields.h"
#include "vesk_json/writer.h"
#include "vesk_support/bounded_quote.h"

namespace tolvo::i18n {
namespace {

// Turns one I18nError into a single JSON object appended to the caller's string. Each optional
// goes through a helper that writes the value or null, so the set of members is the same whether
// or not a position is known. Paths and message ids pass through bounded_quote first, while code
// and message texts go in whole. Related places become an array of nested objects, written before
// the outer object is ended.
void write_optional_u64_field(vesk::json::ObjectWriter& object, std::string_view key,
                              const std::optional<uint64_t>& value) {
  std::string& out = object.key(key);
  if (value) {
    vesk::json::write_u64(out, *value);
  } else {
    vesk::json::write_null(out);
  }
}

// A path or message id as the diagnostic quotes it: at most the shared
// bound of characters, so that a huge input gives a small diagnostic.
std::optional<std::string> bounded(const std::optional<std::string>& text) {
  // An absent text stays absent rather than becoming an empty quote, so the member writer gives
  // null for it.
  if (!text) return std::nullopt;
  return vesk::bounded_quote(*text);
}

}  // namespace

void write_i18n_error_json(const I18nError& error, std::string& out) {
  namespace json = vesk::json;
  json::ObjectWriter object(out);
  object.begin();
  json::write_string(object.key("code"), error.code);
  json::write_string(object.key("message"), error.message);
  write_json_optional_string_field(object, "path", bounded(error.path));
  write_optional_u64_field(object, "start", error.start);
  write_optional_u64_field(object, "end", error.end);
  write_optional_u64_field(object, "line", error.line);
  write_optional_u64_field(object, "column", error.column);
  write_json_optional_string_field(object, "message_id", bounded(error.message_id));
  std::string& list = object.key("related");
  list += '[';
  bool first = true;
  for (const RelatedLocation& location : error.related) {
    // The loop does not change first itself and relies on write_separator for that; an empty list
    // gives [] with no separator.
    json::write_separator(list, first);
    json::ObjectWriter related(list);
    related.begin();
    json::write_string(related.key("message"), location.message);
    json::write_string(related.key("path"), vesk::bounded_quote(location.path));
    write_json_u64_field(related, "start", location.start);
    write_json_u64_field(related, "end", location.end);
    write_json_u64_field(related, "line", location.line);
    write_json_u64_field(related, "column", location.column);
    related.end();
  }
  list += ']';
  object.end();
}


}  // namespace tolvo::i18n
