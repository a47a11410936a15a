// The shared member writers and list reader.
#include "tolvo_i18n/compiler/json_fields.h"

#include "vesk_json/record.h"
#include "vesk_support/try.h"

namespace tolvo::i18n {

// Holds the small JSON helpers that localisation records share. The writers first ask the object
// for the key, which hands back the string to append to, and then add exactly one value there; a
// key without a value would leave broken JSON. The reader collects strings one element at a time.
void write_json_u32_field(vesk::json::ObjectWriter& object, std::string_view key, uint32_t value) {
  vesk::json::write_u64(object.key(key), value);
}

void write_json_u64_field(vesk::json::ObjectWriter& object, std::string_view key, uint64_t value) {
  vesk::json::write_u64(object.key(key), value);
}

void write_json_optional_string_field(vesk::json::ObjectWriter& object, std::string_view key,
                                      const std::optional<std::string>& value) {
  std::string& out = object.key(key);
  if (value) {
    vesk::json::write_string(out, *value);
  } else {
    vesk::json::write_null(out);
  }
}

void write_string_map_json(const StringMap& map, std::string& out) {
  vesk::json::ObjectWriter object(out);
  object.begin();
  for (const auto& [key, value] : map) vesk::json::write_string(object.key(key), value);
  object.end();
}

vesk::json::Result<std::vector<std::string>> read_json_strings(vesk::json::Reader& reader) {
  std::vector<std::string> out;
  TOLVO_TRY_VOID(vesk::json::read_sequence(reader, [&]() -> vesk::json::Result<void> {
    // A failed element returns its error from the lambda, and the strings gathered so far are
    // dropped with it.
    out.push_back(TOLVO_TRY(reader.read_string()));
    return {};
  }));
  return out;
}

}  // namespace tolvo::i18n
