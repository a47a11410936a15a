// Member writers, the ordered text map and the u32 reader shared by every
// localisation record.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_json/reader.h"
#include "vesk_json/writer.h"

namespace tolvo::i18n {

/// How many containers may nest inside the outermost one of a localisation
/// record read from JSON (the compiled artifact and its parts): 128 levels.
inline constexpr uint32_t kRecordDepthLimit = 127;
/// The same for compile requests and link units, which accept at most 127
/// levels of arrays and objects, the outermost counting as the first.
inline constexpr uint32_t kRequestDepthLimit = 126;

/// An ordered map of text to text. std::string compares its bytes as
/// unsigned values, so iteration follows byte-wise order, a key that is a
/// prefix of another first.
using StringMap = std::map<std::string, std::string, std::less<>>;

/// Appends the member `key` with the unsigned value `value` to `object`.
void write_json_u32_field(vesk::json::ObjectWriter& object, std::string_view key, uint32_t value);
void write_json_u64_field(vesk::json::ObjectWriter& object, std::string_view key, uint64_t value);
/// Appends the member `key` with `value` as a JSON string, or null.
void write_json_optional_string_field(vesk::json::ObjectWriter& object, std::string_view key,
                                      const std::optional<std::string>& value);

/// Appends `items` as one JSON array, `write_item(item, out)` writing each.
void write_json_array(const auto& items, std::string& out, auto write_item) {
  out += '[';
  bool first = true;
  for (const auto& item : items) {
    vesk::json::write_separator(out, first);
    write_item(item, out);
  }
  out += ']';
}

/// Appends `map` as one JSON object, members in byte-wise key order.
void write_string_map_json(const StringMap& map, std::string& out);

/// Reads an array of strings.
vesk::json::Result<std::vector<std::string>> read_json_strings(vesk::json::Reader& reader);

/// Reads a JSON integer without fraction or exponent from 0 to 4294967295
/// (every `schema_version`).
inline vesk::json::Result<uint32_t> read_json_u32(vesk::json::Reader& reader) { return reader.read_u32(); }

}  // namespace tolvo::i18n
