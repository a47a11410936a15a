// Reading records, enumerations, maps and sequences with the reader.
//
// A record is a fixed list of named fields. It is read from an object whose
// members come in any order, or from an array of the field values in
// declared order. Its texts:
//   a member given twice      "duplicate field `a`"
//   an unknown member         "unknown field `z`, expected one of `a`, `b`, `c`"
//                             (one field: "expected `a`"; two: "expected `a`
//                             or `b`"; none: "there are no fields"), unless
//                             the shape skips unknown members
//   a required member absent  "missing field `a`" (the first in declared order)
//   a short or long array     "invalid length 1, expected struct T with 3 elements"
//                             ("with 1 element" for a record of one field)
//   any other value           "invalid type: …, expected struct T"
// An array may leave out optional fields at its end, never one before a
// required field, unless the shape asks for full arrays.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vesk_json/reader.h"
#include "vesk_support/function_ref.h"

namespace vesk::json {

/// One field of a record.
struct Field {
  std::string_view name;
  bool required = true;
};

/// The shape of a record: its name (messages say "struct <name>"), its
/// fields in declared order (at most 64) and what happens to unknown
/// members.
struct RecordShape {
  std::string_view name;
  std::span<const Field> fields;
  bool skip_unknown = false;
  /// Whether the array form must give every field, optional ones included.
  bool full_arrays = false;
};

/// Reads one record. `read_field(index)` reads the value of the field with
/// that index from the reader's position; it is called at most once per
/// field, in the order the text gives them. Fields that do not appear are
/// left to the caller's defaults (optional fields only: a missing required
/// one fails). An optional field's reader should take `null` as absent.
Result<void> read_record(Reader& reader, const RecordShape& shape, FunctionRef<Result<void>(size_t)> read_field);

/// Reads a unit variant of the enumeration `enum_name`: a string naming a
/// variant, or an object whose one member is the variant name with the
/// value null. Returns the index into `variants`. Texts: "unknown variant
/// `x`, expected …" (listed as for fields), "invalid type: …, expected enum
/// <name>", "invalid type: …, expected unit variant" for a member value other
/// than null, and "invalid length N, expected one member naming a variant of
/// enum <name>" for an object with no or several members.
Result<size_t> read_unit_variant(Reader& reader, std::string_view enum_name,
                                 std::span<const std::string_view> variants);

/// Reads an object as a map ("expected a map" otherwise), calling
/// `read_entry(key)` for every member in text order; the key is owned. A key
/// given twice is passed twice, so an entry that assigns keeps the later one.
Result<void> read_map(Reader& reader, FunctionRef<Result<void>(std::string&&)> read_entry);

/// Reads an array ("expected a sequence" otherwise), calling
/// `read_element()` for every element.
Result<void> read_sequence(Reader& reader, FunctionRef<Result<void>()> read_element);

/// Reads an array of exactly `size` elements, calling `read_element(index)`
/// for each: "invalid length N, expected a tuple of size <size>" otherwise.
Result<void> read_tuple(Reader& reader, size_t size, FunctionRef<Result<void>(size_t)> read_element);

/// The list of names in the messages above: "`a`", "`a` or `b`", "one of
/// `a`, `b`, `c`".
std::string expected_names(std::span<const std::string_view> names);
std::string expected_names(std::span<const Field> fields);

/// "unknown variant `<name>`, expected <the names of `variants`>", the name
/// quoted as error texts quote caller input (at most 200 characters).
std::string unknown_variant_text(std::string_view name, std::span<const std::string_view> variants);

/// Reads one whole text as a record-like value: `read_value` on a new
/// reader, then nothing but white space.
Result<void> read_whole(std::string_view text, uint32_t max_depth, FunctionRef<Result<void>(Reader&)> read_value);

}  // namespace vesk::json
