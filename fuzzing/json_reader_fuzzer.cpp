// Fuzz target of the JSON reader: every input is read as a free value, as a
// small nested record (once refusing and once skipping unknown members), as
// a parsed Fluent catalog and as a link unit. What reads is written
// canonically and must read back to the same bytes; decoded strings are
// valid UTF-8 and every error points inside the input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "tolvo_i18n/compiler/fluent_tree_json.h"
#include "tolvo_i18n/compiler/json_fields.h"
#include "tolvo_i18n/compiler/link_unit.h"
#include "vesk_json/record.h"
#include "vesk_json/writer.h"
#include "vesk_support/try.h"

namespace {

namespace json = vesk::json;
using vesk::fuzzing::require;

// The order matters: a record stores a position in this list, and write_record turns it back into
// the name.
constexpr std::string_view kKinds[] = {"short", "medium", "long"};

// The initial values are what a member keeps when the input leaves it out. Each record owns its
// child, so records form a chain that ends at a null `child`.
struct Record {
  uint32_t a = 0;
  std::optional<std::string> b;
  int32_t c = 0;
  uint64_t d = 0;
  size_t kind = 0;
  tolvo::i18n::StringMap map;
  std::vector<std::string> items;
  std::unique_ptr<Record> child;

  // Compares children by content, since comparing the pointers would only compare addresses. The
  // check that both or neither have a child comes first, which makes `*other.child` valid below.
  bool operator==(const Record& other) const {
    if (!(a == other.a && b == other.b && c == other.c && d == other.d && kind == other.kind && map == other.map &&
          items == other.items && (child == nullptr) == (other.child == nullptr)))
      return false;
    return child == nullptr || *child == *other.child;
  }
};

// A field's position is its case number in read_record: "kind" is fifth, so case 4. A field added
// here needs a case of its own, or it falls into the default one and is read as a child.
constexpr json::Field kFields[] = {{"a"},         {"b", false},     {"c"},          {"d", false},
                                   {"kind"},      {"map", false},   {"items", false}, {"child", false}};

bool valid(std::string_view text) { return vesk::is_valid_utf8(text); }

// Runs the callback with the index of the member found; a failure inside it, at whatever nesting,
// is passed up as this function's error. Children are read with the same `skip_unknown`, so one
// mode holds for the whole chain.
json::Result<Record> read_record(json::Reader& reader, bool skip_unknown) {
  Record r;
  TOLVO_TRY_VOID(json::read_record(reader, {"Record", kFields, skip_unknown}, [&](size_t i) -> json::Result<void> {
    switch (i) {
      case 0: r.a = TOLVO_TRY(reader.read_u32()); break;
      case 1:
        // A null leaves `b` without a value, which stays distinct from an empty string.
        if (!TOLVO_TRY(reader.read_null_if_present())) r.b = TOLVO_TRY(reader.read_string());
        break;
      case 2: r.c = TOLVO_TRY(reader.read_i32()); break;
      case 3: r.d = TOLVO_TRY(reader.read_u64()); break;
      case 4: r.kind = TOLVO_TRY(json::read_unit_variant(reader, "Kind", kKinds)); break;
      case 5:
        TOLVO_TRY_VOID(json::read_map(reader, [&](std::string&& key) -> json::Result<void> {
          // Checked before the key is moved into the map, after which its content could not be
          // relied on.
          require(valid(key));
          r.map.insert_or_assign(std::move(key), TOLVO_TRY(reader.read_string()));
          return {};
        }));
        break;
      case 6:
        TOLVO_TRY_VOID(json::read_sequence(reader, [&]() -> json::Result<void> {
          r.items.push_back(TOLVO_TRY(reader.read_string()));
          return {};
        }));
        break;
      default:
        if (!TOLVO_TRY(reader.read_null_if_present()))
          r.child = std::make_unique<Record>(TOLVO_TRY(read_record(reader, skip_unknown)));
        break;
    }
    return {};
  }));
  // Reached only when the whole record was read; a child's strings were checked by its own call.
  if (r.b) require(valid(*r.b));
  for (const auto& [key, value] : r.map) require(valid(key) && valid(value));
  for (const std::string& item : r.items) require(valid(item));
  return r;
}

// Writes each known member, even those at their initial value, and nothing else. Unknown members
// that a lenient read skipped are therefore gone, and the strict reader must accept the output.
void write_record(const Record& r, std::string& out) {
  json::ObjectWriter o(out);
  o.begin();
  tolvo::i18n::write_json_u32_field(o, "a", r.a);
  tolvo::i18n::write_json_optional_string_field(o, "b", r.b);
  json::write_i64(o.key("c"), r.c);
  tolvo::i18n::write_json_u64_field(o, "d", r.d);
  json::write_string(o.key("kind"), kKinds[r.kind]);
  tolvo::i18n::write_string_map_json(r.map, o.key("map"));
  std::string& items = o.key("items");
  items += '[';
  bool first = true;
  for (const std::string& item : r.items) {
    json::write_separator(items, first);
    json::write_string(items, item);
  }
  items += ']';
  std::string& child = o.key("child");
  if (r.child) {
    write_record(*r.child, child);
  } else {
    // Ends the chain: the reader takes this null as no child.
    json::write_null(child);
  }
  o.end();
}

json::Result<Record> read_whole(std::string_view text, bool skip_unknown) {
  Record r;
  TOLVO_TRY_VOID(json::read_whole(text, tolvo::i18n::kRecordDepthLimit, [&](json::Reader& reader) -> json::Result<void> {
    r = TOLVO_TRY(read_record(reader, skip_unknown));
    return {};
  }));
  return r;
}

// The column may equal the text's size, since input that breaks off fails at its end. For an empty
// text the column can be at most 0.
void check_error(const json::Error& error, std::string_view text) {
  require(error.has_position && error.line >= 1 && error.column <= text.size());
  require(!error.what.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = vesk::fuzzing::as_text(data, size);

  // Uses the same depth limit as the record readers. With a lower one, a deeply nested record
  // could read while the free value is refused, and the comparison below would stop the run.
  json::Reader free_reader(text, tolvo::i18n::kRecordDepthLimit);
  auto free_value = free_reader.skip_value();
  // Looks at what follows the value, so that "1 2" fails although its first value reads.
  if (free_value) free_value = free_reader.read_trailing();
  if (!free_value) check_error(free_value.error(), text);

  auto strict = read_whole(text, false);
  auto lenient = read_whole(text, true);
  if (!strict) check_error(strict.error(), text);
  if (!lenient) check_error(lenient.error(), text);
  // The lenient reader takes all the strict one takes, and both only JSON.
  if (strict) require(lenient && *lenient == *strict);
  // Skipped members must still be well-formed JSON, so whatever the lenient reader takes must also
  // read as a free value.
  if (lenient) require(static_cast<bool>(free_value));
  if (lenient) {
    std::string written;
    write_record(*lenient, written);
    // Read strictly, although the record may come from the lenient reader: what was written must
    // contain no unknown member and lack no required one.
    auto back = read_whole(written, false);
    require(back && *back == *lenient);
    std::string again;
    write_record(*back, again);
    // Equal records must also give equal bytes, which a comparison of values alone would not show.
    require(again == written);
  }

  tolvo::i18n::ParsedCatalog catalog;
  // The catalog has a depth limit of its own, and its written form is read back under that same
  // limit.
  auto parsed = json::read_whole(text, tolvo::i18n::kRequestDepthLimit, [&](json::Reader& reader) -> json::Result<void> {
    catalog = TOLVO_TRY(tolvo::i18n::read_parsed_catalog(reader));
    return {};
  });
  if (!parsed) check_error(parsed.error(), text);
  if (parsed) {
    std::string written;
    tolvo::i18n::write_parsed_catalog_json(catalog, written);
    tolvo::i18n::ParsedCatalog back;
    auto again = json::read_whole(written, tolvo::i18n::kRequestDepthLimit, [&](json::Reader& reader) -> json::Result<void> {
      back = TOLVO_TRY(tolvo::i18n::read_parsed_catalog(reader));
      return {};
    });
    // `back` is filled only by a successful read, so `again` is tested first.
    require(again && back == catalog);
    std::string rewritten;
    tolvo::i18n::write_parsed_catalog_json(back, rewritten);
    require(rewritten == written);
  }
  auto unit = tolvo::i18n::read_link_unit(text);
  if (!unit) check_error(unit.error(), text);
  if (unit) {
    std::string written;
    tolvo::i18n::write_link_unit_json(*unit, written);
    auto back = tolvo::i18n::read_link_unit(written);
    // The unit is compared as a value, because the input may have spelled the same unit with other
    // spacing or escapes.
    require(back && *back == *unit);
  }
  return 0;
}
