// The record, enumeration, map and sequence helpers.
#include "vesk_json/record.h"

#include <algorithm>

#include "vesk_support/bounded_quote.h"
#include "vesk_support/stop.h"
#include "vesk_support/try.h"

namespace vesk::json {
namespace {

// Builds whole values from the reader's pull calls: records, unit variants, maps, sequences and
// tuples, plus the texts for names and lengths that do not fit. Each container loop starts its own
// flag at true, asks the reader for the next key or element, and passes control to a callback or
// skips the value. A callback must consume exactly one value, because the next step of the loop
// continues from where it stopped. Checks on counts and missing fields wait until the closing
// bracket has been read.
template <class Names, class NameOf>
std::string list_names(const Names& names, NameOf name_of) {
  std::string text;
  const size_t count = names.size();
  if (count >= 3) text += "one of ";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += count == 2 ? " or " : ", ";
    text += '`';
    text += name_of(names[i]);
    text += '`';
  }
  return text;
}

std::string unknown_field_text(std::string_view key, const RecordShape& shape) {
  std::string text = "unknown field `";
  append_bounded_quote(text, key);
  text += "`, ";
  // A list of no names comes out as empty text, so this case needs its own wording.
  if (shape.fields.empty()) {
    text += "there are no fields";
  } else {
    text += "expected ";
    text += expected_names(shape.fields);
  }
  return text;
}

// The parts are joined without added spaces, so callers put them in the prefix and suffix: "struct
// ", "T" and " with 3 elements".
std::string invalid_length_text(size_t count, std::string_view expected_prefix, std::string_view name,
                                std::string_view suffix) {
  std::string text = "invalid length ";
  text += std::to_string(count);
  text += ", expected ";
  text += expected_prefix;
  text += name;
  text += suffix;
  return text;
}

}  // namespace

std::string expected_names(std::span<const std::string_view> names) {
  return list_names(names, [](std::string_view name) { return name; });
}

std::string unknown_variant_text(std::string_view name, std::span<const std::string_view> variants) {
  std::string text = "unknown variant `";
  append_bounded_quote(text, name);
  text += "`, expected ";
  text += expected_names(variants);
  return text;
}

std::string expected_names(std::span<const Field> fields) {
  return list_names(fields, [](const Field& field) { return field.name; });
}

Result<void> read_record(Reader& reader, const RecordShape& shape, FunctionRef<Result<void>(size_t)> read_field) {
  const size_t field_count = shape.fields.size();
  // `seen` below holds one bit per field, and shifting a 64-bit value by 64 or more is undefined.
  if (field_count > 64) vesk::stop("a JSON record has at most 64 fields");
  const ValueKind kind = TOLVO_TRY(reader.peek());
  if (kind == ValueKind::kObject) {
    TOLVO_TRY_VOID(reader.begin_object(""));
    uint64_t seen = 0;
    bool first = true;
    for (;;) {
      const auto key = TOLVO_TRY(reader.next_key(first));
      if (!key) break;
      // A linear search that ends at `field_count` when no name matches. The key's view lasts only
      // until the next reader call, so it is compared, and quoted if unknown, before the value is
      // touched.
      size_t index = 0;
      while (index < field_count && shape.fields[index].name != *key) ++index;
      if (index == field_count) {
        if (!shape.skip_unknown) return std::unexpected(reader.error_here(unknown_field_text(*key, shape)));
        // Unknown members leave no bit in `seen`, so a repeated one is not reported as a
        // duplicate.
        TOLVO_TRY_VOID(reader.skip_value());
        continue;
      }
      const uint64_t bit = uint64_t{1} << index;
      // Tested before the value is read, so a repeated member never reaches `read_field`. With
      // fields 0 and 2 read, `seen` is 5, and a second field 2 (bit 4) fails here.
      if (seen & bit) {
        std::string text = "duplicate field `";
        text += shape.fields[index].name;
        text += '`';
        return std::unexpected(reader.error_here(std::move(text)));
      }
      seen |= bit;
      TOLVO_TRY_VOID(read_field(index));
    }
    for (size_t i = 0; i < field_count; ++i) {
      if (shape.fields[i].required && !(seen & (uint64_t{1} << i))) {
        std::string text = "missing field `";
        text += shape.fields[i].name;
        text += '`';
        return std::unexpected(reader.error_here(std::move(text)));
      }
    }
    return {};
  }
  if (kind == ValueKind::kArray) {
    // For required `a`, optional `b`, required `c` and optional `d`, the minimum is 3, or 4 with
    // `full_arrays`.
    size_t minimum = shape.full_arrays ? field_count : 0;  // up to and including the last required field
    for (size_t i = 0; i < field_count; ++i)
      if (shape.fields[i].required) minimum = std::max(minimum, i + 1);
    TOLVO_TRY_VOID(reader.begin_array(""));
    size_t count = 0;
    bool first = true;
    while (TOLVO_TRY(reader.next_element(first))) {
      if (count < field_count) {
        TOLVO_TRY_VOID(read_field(count));
      } else {
        // Surplus elements are stepped over instead of failing at once, so the message can give
        // the array's full length.
        TOLVO_TRY_VOID(reader.skip_value());
      }
      ++count;
    }
    if (count < minimum || count > field_count) {
      return std::unexpected(reader.error_here(
          invalid_length_text(count, "struct ", shape.name,
                              " with " + std::to_string(field_count) + (field_count == 1 ? " element" : " elements"))));
    }
    return {};
  }
  std::string expected = "struct ";
  expected += shape.name;
  return std::unexpected(reader.invalid_type(kind, expected));
}

Result<size_t> read_unit_variant(Reader& reader, std::string_view enum_name,
                                 std::span<const std::string_view> variants) {
  // Serves both forms. It must run right after the name is read, while the view is valid and the
  // error position is still at the name.
  auto find = [&](std::string_view name) -> Result<size_t> {
    for (size_t i = 0; i < variants.size(); ++i)
      if (variants[i] == name) return i;
    return std::unexpected(reader.error_here(unknown_variant_text(name, variants)));
  };
  const ValueKind kind = TOLVO_TRY(reader.peek());
  if (kind == ValueKind::kString) {
    const std::string_view name = TOLVO_TRY(reader.read_string_view());
    return find(name);
  }
  if (kind != ValueKind::kObject) {
    std::string expected = "enum ";
    expected += enum_name;
    return std::unexpected(reader.invalid_type(kind, expected));
  }
  TOLVO_TRY_VOID(reader.begin_object(""));
  bool first = true;
  size_t members = 0;
  size_t index = 0;
  while (const auto key = TOLVO_TRY(reader.next_key(first))) {
    // Only the first member selects the variant; later ones are skipped and counted. An unknown
    // first name or a value other than null therefore fails before the length check does.
    if (members++ == 0) {
      index = TOLVO_TRY(find(*key));
      TOLVO_TRY_VOID(reader.read_null("unit variant"));
    } else {
      TOLVO_TRY_VOID(reader.skip_value());
    }
  }
  // With no members `index` is still 0, so this check keeps an empty object from passing as the
  // first variant.
  if (members != 1) {
    return std::unexpected(
        reader.error_here(invalid_length_text(members, "one member naming a variant of enum ", enum_name, "")));
  }
  return index;
}

Result<void> read_map(Reader& reader, FunctionRef<Result<void>(std::string&&)> read_entry) {
  TOLVO_TRY_VOID(reader.begin_object("a map"));
  // Each key is copied into its own string before `read_entry` runs, since reading the member's
  // value ends the key's view.
  bool first = true;
  while (const auto key = TOLVO_TRY(reader.next_key(first))) TOLVO_TRY_VOID(read_entry(std::string(*key)));
  return {};
}

Result<void> read_sequence(Reader& reader, FunctionRef<Result<void>()> read_element) {
  TOLVO_TRY_VOID(reader.begin_array("a sequence"));
  bool first = true;
  while (TOLVO_TRY(reader.next_element(first))) TOLVO_TRY_VOID(read_element());
  return {};
}

Result<void> read_tuple(Reader& reader, size_t size, FunctionRef<Result<void>(size_t)> read_element) {
  const std::string expected = "a tuple of size " + std::to_string(size);
  TOLVO_TRY_VOID(reader.begin_array(expected));
  bool first = true;
  size_t count = 0;
  while (TOLVO_TRY(reader.next_element(first))) {
    // Keeps the index given to `read_element` below `size`. For size 2, three elements mean two
    // calls, one skip and an error that reports length 3.
    if (count < size) {
      TOLVO_TRY_VOID(read_element(count));
    } else {
      TOLVO_TRY_VOID(reader.skip_value());
    }
    ++count;
  }
  if (count != size) return std::unexpected(reader.error_here(invalid_length_text(count, "", expected, "")));
  return {};
}

// The reader lives only for this call, and decoded strings may point into its scratch buffer, so
// `read_value` must copy whatever text it keeps.
Result<void> read_whole(std::string_view text, uint32_t max_depth, FunctionRef<Result<void>(Reader&)> read_value) {
  Reader reader(text, max_depth);
  TOLVO_TRY_VOID(read_value(reader));
  return reader.read_trailing();
}

}  // namespace vesk::json
