// The format registry and its profiles: canonical text and revision, the
// accepted forms, the reader's refusals, validation and the lookups.
#include <gtest/gtest.h>

#include <string>

#include "test_support/small_stack.h"
#include "tolvo_i18n/compiler/format_registry.h"
#include "tolvo_i18n/compiler/json_fields.h"
#include "vesk_json/record.h"
#include "vesk_support/try.h"

namespace tolvo::i18n {
namespace {

namespace json = vesk::json;

// The callback returns only success or failure, so the parsed value leaves through the captured
// registry. The inner TOLVO_TRY returns a refusal from the callback and the outer one returns it
// from this function, so a caller gets either a registry read to the end or an error.
json::Result<FormatRegistrySpec> read(std::string_view text) {
  FormatRegistrySpec registry;
  TOLVO_TRY_VOID(json::read_whole(text, kRecordDepthLimit, [&](json::Reader& reader) -> json::Result<void> {
    registry = TOLVO_TRY(read_format_registry(reader));
    return {};
  }));
  return registry;
}

std::string canonical(const FormatRegistrySpec& registry) {
  std::string out;
  write_format_profiles(registry, out);
  return out;
}

// The canonical text of `text` read as a registry, or the reader's message.
std::string canonical(std::string_view text) {
  auto registry = read(text);
  return registry ? canonical(*registry) : registry.error().message();
}

// All nine kinds are written, empty ones too, in this fixed order.
constexpr const char* kEmpty =
    R"({"number":{},"percent":{},"currency":{},"date":{},"time":{},"datetime":{},"relative_time":{},"list":{},"unit":{}})";

TEST(FormatRegistry, EmptyFormsAgreeAndHash) {
  // An array gives the kinds by position and may stop early, so [] and an array of two empty
  // objects mean the same as {}. The last form names the kinds in reverse order.
  for (const char* text : {"{}", "[]", " [ {} , {} ] ", kEmpty,
                           R"({"unit":{},"list":{},"relative_time":{},"datetime":{},"time":{},"date":{},"currency":{},"percent":{},"number":{}})"}) {
    auto registry = read(text);
    ASSERT_TRUE(registry) << text;
    EXPECT_EQ(canonical(*registry), kEmpty) << text;
    auto validated = validate_format_profiles(*registry);
    ASSERT_TRUE(validated);
    // Pinned as a literal and equal for all five spellings, so the revision must depend on what
    // was read and not on how it was spelled.
    EXPECT_EQ(validated->formats_revision, "76fea0a6e5ec9b50e86e2442808194247ae49094aaefa7e3233336b1e69ee57b");
  }
}

// The canonical text of one kind's object inside an otherwise empty registry.
std::string kind_text(std::string_view kind, std::string_view profiles) {
  auto text = canonical("{\"" + std::string(kind) + "\":" + std::string(profiles) + "}");
  // The opening quote keeps "time" from matching inside "datetime" or "relative_time".
  const std::string key = "\"" + std::string(kind) + "\":";
  const size_t start = text.find(key);
  // Without the key, the text is the reader's message; returning it whole shows the reason in the
  // failed comparison.
  if (start == std::string::npos) return text;
  size_t end = start + key.size();
  int depth = 0;
  // The body runs before the test because depth starts at 0 and the first character is the opening
  // brace. For {"p":{}} depth goes 1, 2, 1, 0, and end lands just past the last brace. Braces
  // inside strings would be counted too, so no profile name in the cases may hold one.
  do {
    depth += text[end] == '{' ? 1 : text[end] == '}' ? -1 : 0;
    ++end;
  } while (depth > 0);
  return text.substr(start + key.size(), end - start - key.size());
}

TEST(FormatRegistry, ProfilesRoundTrip) {
  const struct {
    const char* kind;
    // A struct may be an object or an array of its fields in order, and an enumeration a string or
    // an object with one null member. So ["short","long",["segments",-5]] gives a datetime profile
    // its length, time_zone_name and input, the input being a mode and a year.
    const char* input;
    // Omitted parts are filled in: number gets decimal, while date's input and
    // two_digit_year_start become null. Names are sorted by bytes, so B comes before a, and a
    // before a-1. A repeated profile name keeps the later value. The year -5 is written as read,
    // since its range is left to validation.
    const char* written;
  } cases[] = {
      {"number", R"({"p":{}})", R"({"p":{"input":{"notation":"decimal"}}})"},
      {"number", R"({"p":[]})", R"({"p":{"input":{"notation":"decimal"}}})"},
      {"number", R"({"p":{"input":{"notation":"decimal_or_scientific"}}})",
       R"({"p":{"input":{"notation":"decimal_or_scientific"}}})"},
      {"number", R"({"p":[[{"decimal_or_scientific":null}]]})",
       R"({"p":{"input":{"notation":"decimal_or_scientific"}}})"},
      {"percent", R"({"p":{"input":{"affix":"omit"}}})", R"({"p":{"input":{"affix":"omit"}}})"},
      {"percent", R"({"p":[["required"]]})", R"({"p":{"input":{"affix":"required"}}})"},
      {"currency", R"({"p":{},"q":[]})", R"({"p":{},"q":{}})"},
      {"date", R"({"p":{"length":"short"}})", R"({"p":{"length":"short","input":null}})"},
      {"date", R"({"p":["short"]})", R"({"p":{"length":"short","input":null}})"},
      {"date", R"({"p":{"length":{"short":null}}})", R"({"p":{"length":"short","input":null}})"},
      {"date", R"({"p":{"length":"short","input":{"mode":"segments"}}})",
       R"({"p":{"length":"short","input":{"mode":"segments","two_digit_year_start":null}}})"},
      {"date", R"({"p":{"input":{"two_digit_year_start":50,"mode":"strict_text"},"length":"long"}})",
       R"({"p":{"length":"long","input":{"mode":"strict_text","two_digit_year_start":50}}})"},
      {"time", R"({"p":["medium",{"mode":"segments"}]})", R"({"p":{"length":"medium","input":{"mode":"segments"}}})"},
      {"time", R"({"p":{"length":"long","input":null}})", R"({"p":{"length":"long","input":null}})"},
      {"datetime", R"({"p":["short","long",["segments",-5]]})",
       R"({"p":{"length":"short","time_zone_name":"long","input":{"mode":"segments","two_digit_year_start":-5}}})"},
      {"relative_time", R"({"p":{"unit":"day"}})", R"({"p":{"unit":"day"}})"},
      {"list", R"({"p":{"length":"narrow","kind":"or"}})", R"({"p":{"kind":"or","length":"narrow"}})"},
      {"unit", R"({"p":["short"]})", R"({"p":{"width":"short"}})"},
      {"number", R"({"b":{},"B":{},"a-1":{},"a":{}})",
       R"({"B":{"input":{"notation":"decimal"}},"a":{"input":{"notation":"decimal"}},)"
       R"("a-1":{"input":{"notation":"decimal"}},"b":{"input":{"notation":"decimal"}}})"},
      {"unit", R"({"p":{"width":"long"},"p":{"width":"narrow"}})", R"({"p":{"width":"narrow"}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(kind_text(c.kind, c.input), c.written) << c.kind << " " << c.input;
}

TEST(FormatRegistry, WrittenTextReadsBackEqual) {
  // All nine kinds hold a profile and the text is already canonical, so it must come back
  // character for character, and a kind dropped by the writer, the reader or the clone shows as a
  // difference.
  const char* text =
      R"({"number":{"n":{"input":{"notation":"decimal_or_scientific"}}},"percent":{"p":{"input":{"affix":"omit"}}},)"
      R"("currency":{"c":{}},"date":{"d":{"length":"long","input":{"mode":"segments","two_digit_year_start":1950}}},)"
      R"("time":{"t":{"length":"medium","input":null}},"datetime":{"dt":{"length":"short","time_zone_name":"none",)"
      R"("input":{"mode":"strict_text","two_digit_year_start":null}}},"relative_time":{"r":{"unit":"day"}},)"
      R"("list":{"l":{"kind":"and","length":"wide"}},"unit":{"u":{"width":"narrow"}}})";
  auto registry = read(text);
  ASSERT_TRUE(registry);
  EXPECT_EQ(canonical(*registry), text);
  auto back = read(canonical(*registry));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, *registry);
  EXPECT_EQ(clone_format_registry(*registry), *registry);
}

// Takes what, the message without its position, so the table needs no columns. An accepted text
// gives "(read)" and fails the comparison visibly.
std::string refusal(std::string_view text) {
  auto registry = read(text);
  return registry ? "(read)" : registry.error().what;
}

TEST(FormatRegistry, ReaderRefusals) {
  const std::string kinds =
      "expected one of `number`, `percent`, `currency`, `date`, `time`, `datetime`, `relative_time`, `list`, `unit`";
  const struct {
    // Several cases mark where kinds differ. number may omit its input but not set it to null,
    // percent must give one, and time's input takes no two_digit_year_start. list has wide, short
    // and narrow, unit has long, short and narrow, and date has short, medium and long, so a value
    // good for one can be refused by another.
    std::string text;
    // A repeated kind is refused, unlike a repeated profile name. Ten elements are one too many,
    // though fewer than nine are accepted. 2147483648 is one past the largest i32, and 50.0 is
    // refused although its value is whole.
    std::string what;
  } cases[] = {
      {R"({"Number":{}})", "unknown field `Number`, " + kinds},
      {R"({"relative-time":{}})", "unknown field `relative-time`, " + kinds},
      {R"({"number":null})", "invalid type: null, expected a map"},
      {R"({"number":{},"number":{}})", "duplicate field `number`"},
      {R"({"number":{"p":{"input":null}}})", "invalid type: null, expected struct NumberInputProfile"},
      {R"({"percent":{"p":{}}})", "missing field `input`"},
      {R"({"percent":{"p":{"input":{}}}})", "missing field `affix`"},
      {R"({"percent":{"p":[]}})", "invalid length 0, expected struct PercentProfile with 1 element"},
      {R"({"currency":{"p":{"length":"short"}}})", "unknown field `length`, there are no fields"},
      {R"({"currency":{"p":[1]}})", "invalid length 1, expected struct EmptyProfile with 0 elements"},
      {R"({"time":{"p":{"length":"short","input":{"mode":"segments","two_digit_year_start":50}}}})",
       "unknown field `two_digit_year_start`, expected `mode`"},
      {R"({"datetime":{"p":{}}})", "missing field `length`"},
      {R"({"datetime":{"p":{"length":"short"}}})", "missing field `time_zone_name`"},
      {R"({"relative_time":{"p":{"unit":"days"}}})", "unknown variant `days`, expected `day`"},
      {R"({"relative_time":{"p":{"unit":"Day"}}})", "unknown variant `Day`, expected `day`"},
      {R"({"list":{"p":{"kind":"and","length":"long"}}})",
       "unknown variant `long`, expected one of `wide`, `short`, `narrow`"},
      {R"({"unit":{"p":{"width":"wide"}}})", "unknown variant `wide`, expected one of `long`, `short`, `narrow`"},
      {R"({"date":{"p":{"length":"narrow"}}})", "unknown variant `narrow`, expected one of `short`, `medium`, `long`"},
      {R"({"list":{"p":["and"]}})", "invalid length 1, expected struct ListProfile with 2 elements"},
      {R"({"date":{"p":{"length":"short","input":{"mode":"segments","two_digit_year_start":2147483648}}}})",
       "invalid value: integer `2147483648`, expected i32"},
      {R"({"date":{"p":{"length":"short","input":{"mode":"segments","two_digit_year_start":50.0}}}})",
       "invalid type: floating point `50.0`, expected i32"},
      {R"({"number":{"p":{"input":{"notation":"scientific"}}}})",
       "unknown variant `scientific`, expected `decimal` or `decimal_or_scientific`"},
      {R"({"list":{"p":{"kind":1,"length":"wide"}}})", "invalid type: integer `1`, expected enum ListKind"},
      {"[{},{},{},{},{},{},{},{},{},{}]", "invalid length 10, expected struct FormatRegistrySpec with 9 elements"},
      {"null", "invalid type: null, expected struct FormatRegistrySpec"},
      {R"({"number":[]})", "invalid type: sequence, expected a map"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.text), c.what) << c.text;
  // Every refusal carries its position.
  EXPECT_EQ(read(R"({"number":null})").error().message(), "invalid type: null, expected a map at line 1 column 14");
}

// Gives the reader's message if the text cannot be read, otherwise "(valid)" or the validator's
// code and message. The reader's message has no code in front, which tells the two stages apart.
std::string validation(std::string_view text) {
  auto registry = read(text);
  if (!registry) return registry.error().message();
  auto validated = validate_format_profiles(std::move(*registry));
  if (validated) return "(valid)";
  const I18nError& e = validated.error();
  // Profile errors carry a code and a message only: no location, message id or related entries.
  EXPECT_FALSE(e.path || e.start || e.end || e.line || e.column || e.message_id || !e.related.empty());
  return e.code + ": " + e.message;
}

TEST(FormatRegistry, Validation) {
  const std::string bad_name = " must use only ASCII letters, digits, '-' and '_'";
  const struct {
    // A tab in a name appears in the message as a backslash and a t, while the two bytes of a
    // non-ASCII letter are copied as they are. Where both unit and list have a bad name, unit
    // comes first in the text but list is reported, following the registry's order of kinds.
    std::string text;
    std::string result;
  } cases[] = {
      {R"({"number":{"default":{},"short-date":{},"a_1":{},"A-Z_09":{}}})", "(valid)"},
      {R"({"number":{"":{}}})", "I18N_FORMAT_PROFILE_NAME: number format profile name \"\"" + bad_name},
      {R"({"number":{"a b":{}}})", "I18N_FORMAT_PROFILE_NAME: number format profile name \"a b\"" + bad_name},
      {R"({"number":{"a.b":{}}})", "I18N_FORMAT_PROFILE_NAME: number format profile name \"a.b\"" + bad_name},
      {"{\"number\":{\"\xc3\xa9\":{}}}",
       "I18N_FORMAT_PROFILE_NAME: number format profile name \"\xc3\xa9\"" + bad_name},
      {R"({"number":{"x\ty":{}}})", "I18N_FORMAT_PROFILE_NAME: number format profile name \"x\\ty\"" + bad_name},
      {R"({"unit":{"u u":{"width":"long"}},"list":{"l l":{"kind":"and","length":"wide"}}})",
       "I18N_FORMAT_PROFILE_NAME: list format profile name \"l l\"" + bad_name},
      {R"({"date":{"d":{"length":"short","input":{"mode":"segments","two_digit_year_start":1}},)"
       R"("e":{"length":"short","input":{"mode":"segments","two_digit_year_start":9900}}}})",
       "(valid)"},
      {R"({"date":{"d":{"length":"short","input":{"mode":"segments","two_digit_year_start":null}},"e":["long"]}})",
       "(valid)"},
  };
  for (const auto& c : cases) EXPECT_EQ(validation(c.text), c.result) << c.text;
  // 1 and 9900 pass in the table, and 0 and 9901 lie just outside. All four values fit an i32, so
  // the reader accepts them and the refusal comes from validation.
  for (const char* year : {"2147483647", "0", "-5", "9901"}) {
    EXPECT_EQ(validation(std::string(R"({"date":{"d":{"length":"short","input":{"mode":"segments","two_digit_year_start":)") +
                         year + "}}}}"),
              "I18N_FORMAT_PROFILE: date format profile \"d\" has two_digit_year_start outside 1 through 9900");
    EXPECT_EQ(validation(std::string(R"({"datetime":{"d":{"length":"short","time_zone_name":"none",)"
                                     R"("input":{"mode":"segments","two_digit_year_start":)") +
                         year + "}}}}"),
              "I18N_FORMAT_PROFILE: datetime format profile \"d\" has two_digit_year_start outside 1 through 9900");
  }
  // A bad year and a bad name anywhere: the name is reported.
  EXPECT_EQ(validation(R"({"date":{"d":{"length":"short","input":{"mode":"segments","two_digit_year_start":0}}},)"
                       R"("unit":{"bad name":{"width":"long"}}})"),
            "I18N_FORMAT_PROFILE_NAME: unit format profile name \"bad name\"" + bad_name);
}

TEST(FormatRegistry, ProfileLookups) {
  // One name sits under two kinds and is also a prefix of another name, so a lookup must neither
  // mix kinds nor match partly.
  auto registry = read(R"({"number":{"compact":{},"compact-x":{}},"unit":{"compact":{"width":"short"}}})");
  ASSERT_TRUE(registry);
  auto found = lookup_number_profile(registry->number, "compact");
  ASSERT_TRUE(found);
  // The result points into the map and is no copy, so it is good only while the registry keeps
  // that entry.
  EXPECT_EQ(*found, &registry->number.at("compact"));
  // A missing name is an error here, whereas find_profile returns null, which its callers must
  // test for.
  auto missing = lookup_number_profile(registry->number, "money");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "I18N_FORMAT_PROFILE_UNKNOWN");
  EXPECT_EQ(missing.error().message, "unknown number format profile money");
  EXPECT_EQ(find_profile(registry->unit, "compact")->width, UnitWidth::kShort);
  EXPECT_EQ(find_profile(registry->unit, "Compact"), nullptr);
  // "compact-" sorts between "compact" and "compact-x", so a search that took the nearest entry
  // without testing for equality would fail here.
  EXPECT_EQ(find_profile(registry->number, "compact-"), nullptr);
}

TEST(FormatRegistry, LargeAndDeepInputs) {
  std::string text = R"({"number":{)";
  for (int i = 0; i < 100000; ++i) {
    if (i > 0) text += ',';
    text += "\"p" + std::to_string(i) + "\":{}";
  }
  text += "}}";
  auto registry = read(text);
  ASSERT_TRUE(registry);
  // Counted before the registry is moved from below.
  EXPECT_EQ(registry->number.size(), 100000u);
  auto validated = validate_format_profiles(std::move(*registry));
  ASSERT_TRUE(validated);
  EXPECT_EQ(validated->formats_revision.size(), 64u);

  tolvo_test::run_with_stack(256 * 1024, [] {
    // A currency profile takes no fields, so the arrays are read to the end
    // to count them and meet the nesting limit; other kinds refuse the
    // first array where an enumeration belongs.
    auto r = read(R"({"currency":{"p":)" + std::string(1000000, '['));
    ASSERT_FALSE(r);
    // The text before the brackets is 17 characters long, so the first bracket is column 18 and
    // column 144 is the 127th. The reader stops there instead of descending through the million,
    // and the column depends on the limit that read passes.
    EXPECT_EQ(r.error().message(), "recursion limit exceeded at line 1 column 144");
    auto number = read(R"({"number":{"p":)" + std::string(1000000, '['));
    ASSERT_FALSE(number);
    // Here 15 characters come first. The bracket at column 16 opens the profile, the one at 17 its
    // input, and the one at 18 stands where the notation belongs, so the type error comes long
    // before the nesting limit.
    EXPECT_EQ(number.error().message(), "invalid type: sequence, expected enum NumberNotation at line 1 column 18");
  });
}

}  // namespace
}  // namespace tolvo::i18n
