// Records, enumerations, maps and tuples read with the record helpers: the
// accepted forms and the exact refusal texts with their positions.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vesk_json/record.h"
#include "vesk_support/try.h"

namespace vesk::json {
namespace {

// The test record T: `a` u32 required, `b` string optional, `c` i32 required.
struct T {
  uint32_t a = 0;
  // Stays empty both when the member is missing and when it is null, so the two cases compare
  // equal.
  std::optional<std::string> b;
  int32_t c = 0;
  // Lets the tests compare whole records, so a field left unset or set by mistake also shows up.
  bool operator==(const T&) const = default;
};

// The order matters three times: it gives the index passed to the callback, the element order of
// the array form and the order of names in the messages. `false` marks a field that may be left
// out of an object.
constexpr Field kTFields[] = {{"a"}, {"b", false}, {"c"}};

// The callback gets the index of a field and reads that field's value from the same reader. It
// serves both the object and the array form, so it must not assume that fields come in order.
Result<T> read_t_value(Reader& reader, bool skip_unknown) {
  T t;
  TOLVO_TRY_VOID(read_record(reader, {"T", kTFields, skip_unknown}, [&](size_t index) -> Result<void> {
    switch (index) {
      case 0:
        // On failure TOLVO_TRY returns the error from the callback, and read_record passes it on.
        t.a = TOLVO_TRY(reader.read_u32());
        return {};
      case 1:
        // Null has to be tried before the string, as read_string accepts only a string. Returning
        // here leaves `b` empty.
        if (TOLVO_TRY(reader.read_null_if_present())) return {};
        t.b = TOLVO_TRY(reader.read_string());
        return {};
      // Stands for index 2, the last of the three fields. A field added to kTFields would land
      // here too unless it gets its own case.
      default:
        t.c = TOLVO_TRY(reader.read_i32());
        return {};
    }
  }));
  return t;
}

// read_whole also refuses text after the record. Its callback returns no value, so the record is
// carried out through the captured `t`.
Result<T> read_t(std::string_view text, bool skip_unknown = false) {
  T t;
  TOLVO_TRY_VOID(read_whole(text, 127, [&](Reader& reader) -> Result<void> {
    t = TOLVO_TRY(read_t_value(reader, skip_unknown));
    return {};
  }));
  return t;
}

std::string t_error(std::string_view text, bool skip_unknown = false) {
  auto r = read_t(text, skip_unknown);
  if (r) return "(read)";
  return r.error().message();
}

// The column shows when a fault is noticed. A repeated or unknown name is refused at its closing
// quote, before its value is read; a wrong scalar at its last character; a wrong list at its
// opening bracket; a missing field or wrong length at the closing bracket. So `4294967296` after
// `{"a":` is reported at 5 + 10 = 15. The array form needs all three elements, even the optional
// one, and counts surplus elements before it refuses them.
TEST(JsonRecord, RefusalTexts) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"{}", "missing field `a` at line 1 column 2"},
      {R"({"a":1,"a":2})", "duplicate field `a` at line 1 column 10"},
      {"[1]", "invalid length 1, expected struct T with 3 elements at line 1 column 3"},
      {"[1,\"x\"]", "invalid length 2, expected struct T with 3 elements at line 1 column 7"},
      {"[1,\"x\",2,3]", "invalid length 4, expected struct T with 3 elements at line 1 column 11"},
      {"[]", "invalid length 0, expected struct T with 3 elements at line 1 column 2"},
      {R"({"z":1})", "unknown field `z`, expected one of `a`, `b`, `c` at line 1 column 4"},
      {R"({"a":1,"c":2} x)", "trailing characters at line 1 column 15"},
      {R"({"a":1.0,"c":2})", "invalid type: floating point `1.0`, expected u32 at line 1 column 8"},
      {R"({"a":4294967296,"c":0})", "invalid value: integer `4294967296`, expected u32 at line 1 column 15"},
      {R"({"a":-1,"c":0})", "invalid value: integer `-1`, expected u32 at line 1 column 7"},
      {R"({"a":1e3,"c":0})", "invalid type: floating point `1e3`, expected u32 at line 1 column 8"},
      {R"({"a":1,"c":2147483648})", "invalid value: integer `2147483648`, expected i32 at line 1 column 21"},
      {R"({"a":1,"c":-2147483649})", "invalid value: integer `-2147483649`, expected i32 at line 1 column 22"},
      {R"({"a":"1","c":0})", "invalid type: string \"1\", expected u32 at line 1 column 8"},
      {R"({"a":1,"b":5,"c":0})", "invalid type: integer `5`, expected a string at line 1 column 12"},
      {R"({"a":1,"b":[],"c":0})", "invalid type: sequence, expected a string at line 1 column 12"},
      {R"({"a":1,"b":true,"c":0})", "invalid type: boolean `true`, expected a string at line 1 column 15"},
      {R"({"a":99999999999999999999999,"c":0})",
       "invalid value: integer `99999999999999999999999`, expected u32 at line 1 column 28"},
      {"null", "invalid type: null, expected struct T at line 1 column 4"},
      {"\"T\"", "invalid type: string \"T\", expected struct T at line 1 column 3"},
      {"{\"a\":1,\n\"a\":2}", "duplicate field `a` at line 2 column 3"},
      {"{\"a\":1,\n\"c\":2\n}\n\n  x", "trailing characters at line 5 column 3"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {R"({"a":1 "c":2})", "expected `,` or `}` at line 1 column 8"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{\"\xc3\xa9\xc3\xa9\":1}", "unknown field `\xc3\xa9\xc3\xa9`, expected one of `a`, `b`, `c` at line 1 column 5"},
  };
  for (const auto& c : cases) EXPECT_EQ(t_error(c.text), c.message) << c.text;
}

TEST(JsonRecord, AcceptedForms) {
  // The largest u32 and the smallest i32, each one step inside the values refused above.
  EXPECT_EQ(read_t(R"({"a":4294967295,"c":-2147483648})"), (T{4294967295u, std::nullopt, -2147483648}));
  EXPECT_EQ(read_t(R"([1,"x",2])"), (T{1, "x", 2}));
  // In the array form an absent `b` has to be written as null, as its place cannot be left out.
  EXPECT_EQ(read_t(R"([1,null,2])"), (T{1, std::nullopt, 2}));
  // Members may come in another order than the fields, and tabs and line ends count as whitespace.
  EXPECT_EQ(read_t(" { \"c\" : -0 ,\t\"b\":\"\\u00e9\\n\", \"a\":0 }\r\n"), (T{0, "\xc3\xa9\n", 0}));
  EXPECT_EQ(read_t(R"({"a":7,"b":null,"c":1})"), (T{7, std::nullopt, 1}));
}

TEST(JsonRecord, UnknownMembersSkippedWhenTheShapeSaysSo) {
  // The skipped value holds nested lists and objects, so the reader must find its true end before
  // it can go on to `a`.
  EXPECT_EQ(read_t(R"({"z":{"deep":[1,{"x":null}]},"a":1,"c":2,"y":"s"})", true), (T{1, std::nullopt, 2}));
  // A skipped member is still read, so its syntax errors are reported.
  EXPECT_EQ(t_error(R"({"z":[1,],"a":1,"c":2})", true), "expected value at line 1 column 9");
  // Duplicates of unknown members are not an error; of known ones they are.
  EXPECT_EQ(read_t(R"({"z":1,"z":2,"a":1,"c":2})", true), (T{1, std::nullopt, 2}));
  // The unknown `z` between the two does not matter: `c` is refused when its name is met again,
  // whatever was skipped since.
  EXPECT_EQ(t_error(R"({"c":1,"z":1,"c":2})", true), "duplicate field `c` at line 1 column 16");
}

std::string repeat(std::string_view text, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += text;
  return out;
}

TEST(JsonRecord, NestingLimitInsideSkippedMember) {
  // Builds a record whose unknown member holds `depth` nested lists, with the required fields
  // after it.
  const auto nested = [](size_t depth) {
    return "{\"z\":" + repeat("[", depth) + repeat("]", depth) + ",\"a\":1,\"c\":2}";
  };
  // The record's own brace takes one of the 128 levels allowed by a limit of 127, which leaves 127
  // for the lists.
  EXPECT_TRUE(read_t(nested(127), true));
  // One list more fails at its opening bracket: five characters come before the lists, and 5 + 128
  // = 133.
  EXPECT_EQ(t_error(nested(128), true), "recursion limit exceeded at line 1 column 133");
}

TEST(JsonRecord, ExpectedNameLists) {
  // One field, for the wording that names it alone. The shape with no fields at all is `empty`.
  constexpr Field none[] = {{"a"}};
  constexpr Field two[] = {{"a"}, {"b"}};
  const RecordShape empty{"E", {}};
  // `q` is in none of the shapes. The required fields are missing too, but the unknown name is met
  // first and decides the error.
  const auto unknown = [](const RecordShape& shape) {
    Reader reader(R"({"q":1})", 127);
    // The callback may return without reading a value, because it is called only for known fields
    // and the text has none.
    auto r = read_record(reader, shape, [](size_t) -> Result<void> { return {}; });
    return r ? std::string() : r.error().what;
  };
  EXPECT_EQ(unknown(empty), "unknown field `q`, there are no fields");
  EXPECT_EQ(unknown({"O", none}), "unknown field `q`, expected `a`");
  EXPECT_EQ(unknown({"W", two}), "unknown field `q`, expected `a` or `b`");
}

// read_unit_variant returns an index into this list, so the order links its result to the name.
constexpr std::string_view kLengths[] = {"short", "medium", "long"};

std::string variant(std::string_view text) {
  Reader reader(text, 127);
  auto r = read_unit_variant(reader, "Length", kLengths);
  if (!r) return r.error().message();
  // Checks that nothing follows the variant, which read_unit_variant leaves to its caller.
  if (auto t = reader.read_trailing(); !t) return t.error().message();
  return std::string(kLengths[*r]);
}

// A variant is written as a bare string or as an object with one member whose value is null. An
// object of any other size is refused at its closing brace with the number of members counted, so
// the extra `x` gives a length of 2 and not an unknown variant.
TEST(JsonRecord, UnitVariants) {
  EXPECT_EQ(variant("\"medium\""), "medium");
  EXPECT_EQ(variant(R"({"long":null})"), "long");
  EXPECT_EQ(variant(R"( { "short" : null } )"), "short");
  EXPECT_EQ(variant("\"narrow\""),
            "unknown variant `narrow`, expected one of `short`, `medium`, `long` at line 1 column 8");
  EXPECT_EQ(variant(R"({"wide":null})"),
            "unknown variant `wide`, expected one of `short`, `medium`, `long` at line 1 column 7");
  EXPECT_EQ(variant("3"), "invalid type: integer `3`, expected enum Length at line 1 column 1");
  EXPECT_EQ(variant(R"({"long":1})"), "invalid type: integer `1`, expected unit variant at line 1 column 9");
  EXPECT_EQ(variant("{}"), "invalid length 0, expected one member naming a variant of enum Length at line 1 column 2");
  EXPECT_EQ(variant(R"({"long":null,"x":[]})"),
            "invalid length 2, expected one member naming a variant of enum Length at line 1 column 20");
  constexpr std::string_view one[] = {"day"};
  Reader reader("\"days\"", 127);
  // With a single variant the message names it directly, without "one of".
  EXPECT_EQ(read_unit_variant(reader, "Unit", one).error().what, "unknown variant `days`, expected `day`");
}

TEST(JsonRecord, MapsKeepTheLaterValueAndSequences) {
  std::map<std::string, uint32_t> map;
  Reader reader(R"({"b":1,"a":2,"b":3,"":4})", 127);
  ASSERT_TRUE(read_map(reader, [&](std::string&& key) -> Result<void> {
    // The right side of an assignment is evaluated first, so a value that fails to read leaves no
    // entry behind. Assigning, where emplace would keep the first value, makes the later `b` win:
    // 3 and not 1.
    map[std::move(key)] = TOLVO_TRY(reader.read_u32());
    return {};
  }));
  EXPECT_EQ(map, (std::map<std::string, uint32_t>{{"", 4}, {"a", 2}, {"b", 3}}));

  Reader not_map("[]", 127);
  // The wrong kind of value is refused at its first character, before the callback could run.
  EXPECT_EQ(read_map(not_map, [](std::string&&) -> Result<void> { return {}; }).error().message(),
            "invalid type: sequence, expected a map at line 1 column 1");

  std::vector<std::string> items;
  Reader seq(R"(["x","y"])", 127);
  // The callback gets no index and must read exactly one element per call; the commas and brackets
  // are left to read_sequence.
  ASSERT_TRUE(read_sequence(seq, [&]() -> Result<void> {
    items.push_back(TOLVO_TRY(seq.read_string()));
    return {};
  }));
  EXPECT_EQ(items, (std::vector<std::string>{"x", "y"}));
  Reader not_seq("{}", 127);
  EXPECT_EQ(read_sequence(not_seq, []() -> Result<void> { return {}; }).error().what,
            "invalid type: map, expected a sequence");
}

TEST(JsonRecord, Tuples) {
  const auto tuple = [](std::string_view text) -> std::string {
    Reader reader(text, 127);
    std::string seen;
    // The numbers are joined in the order they are read, so "123" shows both the count and the
    // order of the calls.
    auto r = read_tuple(reader, 3, [&](size_t) -> Result<void> {
      seen += std::to_string(TOLVO_TRY(reader.read_u64()));
      return {};
    });
    // For a wrong length some numbers have already been added to `seen`, so it is returned only on
    // success.
    return r ? seen : r.error().message();
  };
  EXPECT_EQ(tuple("[1,2,3]"), "123");
  EXPECT_EQ(tuple("[1,2]"), "invalid length 2, expected a tuple of size 3 at line 1 column 5");
  // The surplus element is counted and the error placed at the closing bracket, column 9, as with
  // records in array form.
  EXPECT_EQ(tuple("[1,2,3,4]"), "invalid length 4, expected a tuple of size 3 at line 1 column 9");
  EXPECT_EQ(tuple("{}"), "invalid type: map, expected a tuple of size 3 at line 1 column 1");
}

}  // namespace
}  // namespace vesk::json
