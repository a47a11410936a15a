// Rich resolution on fixture catalogs: segments, failures and their order,
// markers and their collisions, hostile input, and the language packs.
#include "test_support/file_text.h"
#include "test_support/required_inputs.h"
#include "tolvo_i18n/compiler/rich_resolution.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <set>

#include "catalog_fixture.h"
#include "tolvo_i18n/compiler/resolution.h"
#include "vesk_fluent/parser.h"
#include "vesk_json/writer.h"
#include "vesk_sha256/sha256.h"

namespace tolvo::i18n {
namespace {

using testing::entry;

// SHA-256 hex digests computed by Python's hashlib.sha256.
constexpr std::pair<std::string_view, std::string_view> kDigests[] = {
    {"link", "b1b1bdb480c61d075300d9bff7d9cb69cf31695ea048e478facadf426e8d0fb0"},
    {"a", "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb"},
    {"b", "3e23e8160039594a33894f6564e1b1348bbd7a0088d42c4acb73eeaed59c009d"},
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"\xc3\xa9", "4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c"},
};

// Gives the marker that resolution makes for `name` when its random source fills all sixteen bytes
// with `fill`. Tests use it to plant a marker in a catalog or an argument and then provoke the
// collision with a CountingSource fixed to the same byte.
std::string marker_of(uint8_t fill, std::string_view name) {
  std::array<uint8_t, 16> bytes;
  bytes.fill(fill);
  return slot_marker(bytes, vesk::sha256_hex(name));
}

// A random source that counts its calls: every byte of draw n is n, or
// always `fixed` when set.
struct CountingSource {
  int calls = 0;
  std::optional<uint8_t> fixed;
  // The function captures `this`, so the CountingSource must outlive it and stay in place. The
  // count goes up before the fill, so the first draw is all ones; past 255 the byte wraps, and
  // draw 257 repeats draw 1. Markers of different slots still differ then, by the digest of their
  // names.
  RandomSource source() {
    return [this](std::span<uint8_t> out) -> std::expected<void, std::string> {
      ++calls;
      std::ranges::fill(out, fixed.value_or(static_cast<uint8_t>(calls)));
      return {};
    };
  }
};

std::shared_ptr<const CompiledCatalogState> fixture_catalog() {
  testing::CatalogFixture fixture;
  const StringMap link{{"link", "Slot"}};
  const StringMap a_b{{"a", "Slot"}, {"b", "Slot"}};
  // "read" is listed for both en-US and en with the same message, so that only used_fallback and
  // the requested locale differ between them. In "choice" and "named" the contract mixes slots
  // with a string, which has to come from the arguments.
  fixture.rows = {
      {"en-US", "read", entry("en", "tolvo-read", link)},
      {"en", "read", entry("en", "tolvo-read", link)},
      {"en-US", "edges", entry("en", "tolvo-edges", a_b)},
      {"en-US", "adjacent", entry("en", "tolvo-adjacent", a_b)},
      {"en-US", "twice", entry("en", "tolvo-twice", link)},
      {"en-US", "plain", entry("en", "tolvo-plain")},
      {"en-US", "empty", entry("en", "tolvo-empty")},
      {"en-US", "choice", entry("en", "tolvo-choice", {{"a", "Slot"}, {"b", "Slot"}, {"mode", "str"}})},
      {"en-US", "named", entry("en", "tolvo-named", {{"link", "Slot"}, {"name", "str"}})},
      {"en-US", "menu", entry("en", "tolvo-menu")},
      {"en-US", "menu.title", entry("en", "tolvo-menu-title", link)},
      {"de", "read", entry("de", "tolvo-read", link)},
  };
  // A Fluent message needs a value, so the empty one is written as a placeable of an empty string.
  // The short variant of tolvo-choice leaves out $b although the contract declares it;
  // FailuresInTheirOrder relies on that.
  fixture.bundles = {
      {"en",
       "tolvo-read = Read { SLOT($link) } today\n"
       "tolvo-edges = { SLOT($a) } middle { SLOT($b) }\n"
       "tolvo-adjacent = { SLOT($a) }{ SLOT($b) }\n"
       "tolvo-twice = { SLOT($link) } or { SLOT($link) }\n"
       "tolvo-plain = Plain \"text\"\n"
       "tolvo-empty = { \"\" }\n"
       "tolvo-choice = { $mode ->\n    [short] Only { SLOT($a) }\n   *[long] { SLOT($a) } and { SLOT($b) }\n}\n"
       "tolvo-named = { $name } sent { SLOT($link) }\n"
       "tolvo-menu = Menu\n"
       "tolvo-menu-title = Open { SLOT($link) }\n"},
      // The marker of `link` drawn from sixteen 0xab bytes is in the catalog.
      {"de", "# " + marker_of(0xab, "link") + "\ntolvo-read = Lies { SLOT($link) } heute\n"},
  };
  return testing::build_catalog(fixture);
}

const LoadedCatalog& catalog() {
  static const std::shared_ptr<const CompiledCatalogState> state = fixture_catalog();
  return state->loaded;
}

// Takes the slots before the arguments, the other way round from resolve_rich_json, because most
// callers give only slots. The source is passed by reference so that the caller can read its count
// of draws afterwards.
std::expected<std::string, I18nError> rich(CountingSource& random, std::string_view id, std::string_view slots,
                                           std::string_view args = "{}",
                                           std::optional<std::string_view> attribute = std::nullopt,
                                           std::string_view locale = "en-US") {
  return resolve_rich_json(catalog(), locale, id, args, slots, attribute, random.source());
}

// The segments array of a rich JSON.
std::string segments(const std::string& json) {
  const size_t end = json.find("],\"requested_locale\"");
  // {"segments": is 12 characters long, so the array starts at index 12 and its closing bracket is
  // at `end`; end - 11 characters include both brackets. For an empty array `end` is 13 and the
  // result is the two characters []. If the end is not found, the whole JSON is returned and shows
  // up in the failed comparison.
  return end == std::string::npos ? json : json.substr(12, end - 11);
}

// The end of the JSON for outputs asked for in en-US and served by en. It has no leading comma, so
// it can be joined to a text that ends in one.
constexpr std::string_view kFacts =
    R"("requested_locale":"en-US","selected_locale":"en","owner":"app","owner_source_locale":"en",)"
    R"("selected_layer":"base","selected_path":"app/en/main.ftl","used_fallback":true})";

TEST(RichResolution, CutsTheExampleAndGivesTheSameJsonOnEveryCall) {
  CountingSource random;
  auto json = rich(random, "read", R"(["link"])");
  ASSERT_TRUE(json) << json.error().message;
  EXPECT_EQ(*json, std::string(R"({"segments":[{"type":"text","value":"Read "},{"type":"slot","name":"link"},)"
                               R"({"type":"text","value":" today"}],)") +
                       std::string(kFacts));
  EXPECT_EQ(random.calls, 1);
  // Without a source argument the system's random bytes are used. Asked for as en, the same
  // message is served without fallback.
  auto own = resolve_rich_json(catalog(), "en", "read", "{}", R"(["link"])", std::nullopt);
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->ends_with(R"("used_fallback":false})")) << *own;
  // The operating system's markers differ per call; the result does not.
  EXPECT_EQ(own, resolve_rich_json(catalog(), "en", "read", "{}", R"(["link"])", std::nullopt));
}

TEST(RichResolution, SegmentShapes) {
  struct Case {
    const char* id;
    const char* slots;
    const char* args;
    const char* segments;
    // One draw is expected for each distinct slot name, as none of these first markers collides.
    int draws;
  };
  // Segments follow the text, not the order of the names given: "edges" gets b before a and still
  // starts with a. Adjacent slots have no empty text between them, and an empty message has no
  // segments at all. A name given twice counts once, so "twice" makes one marker and finds it in
  // two places.
  const Case cases[] = {
      {"edges", R"(["b","a"])", "{}",
       R"([{"type":"slot","name":"a"},{"type":"text","value":" middle "},{"type":"slot","name":"b"}])", 2},
      {"adjacent", R"(["a","b"])", "{}", R"([{"type":"slot","name":"a"},{"type":"slot","name":"b"}])", 2},
      {"twice", R"(["link","link"])", "{}",
       R"([{"type":"slot","name":"link"},{"type":"text","value":" or "},{"type":"slot","name":"link"}])", 1},
      {"plain", "[]", "{}", R"([{"type":"text","value":"Plain \"text\""}])", 0},
      {"plain", " [ ] ", "{}", R"([{"type":"text","value":"Plain \"text\""}])", 0},
      {"empty", "[]", "{}", "[]", 0},
      {"named", R"(["link"])", R"({"name":{"type":"str","value":"Ann"}})",
       R"([{"type":"text","value":"Ann sent "},{"type":"slot","name":"link"}])", 1},
      {"choice", R"(["a","b"])", R"({"mode":{"type":"str","value":"long"}})",
       R"([{"type":"slot","name":"a"},{"type":"text","value":" and "},{"type":"slot","name":"b"}])", 2},
  };
  for (const Case& c : cases) {
    CountingSource random;
    auto json = rich(random, c.id, c.slots, c.args);
    ASSERT_TRUE(json) << c.id << ": " << json.error().message;
    EXPECT_EQ(segments(*json), c.segments) << c.id;
    EXPECT_TRUE(json->ends_with(kFacts)) << *json;
    EXPECT_EQ(random.calls, c.draws) << c.id;
  }
  CountingSource random;
  // The slots are checked against the contract of "menu.title"; "menu" itself declares none.
  auto title = rich(random, "menu", R"(["link"])", "{}", "title");
  ASSERT_TRUE(title) << title.error().message;
  EXPECT_EQ(segments(*title), R"([{"type":"text","value":"Open "},{"type":"slot","name":"link"}])");
}

TEST(RichResolution, FailuresInTheirOrder) {
  struct Case {
    const char* id;
    const char* slots;
    const char* args;
    std::optional<std::string_view> attribute;
    const char* locale;
    const char* code;
    const char* message;
  };
  // Most rows hold a later mistake as well, to show which check comes first. The output is looked
  // up before the slot names are parsed ("[" goes unnoticed), and the slot set is compared before
  // the arguments are parsed ("not json" goes unnoticed). Argument JSON, names shared with slots
  // and the argument set follow. An omitted slot shows only once the text is formatted. The slots
  // count as given arguments, which is why "named" reports {"link"} as what it got.
  const Case cases[] = {
      {"read", "[", "{}", {}, "EN", "I18N_OUTPUT_MISSING", R"(no compiled output "read" for "EN")"},
      {"menu", "[", "{}", "subtitle", "en-US", "I18N_OUTPUT_MISSING", R"(no compiled output "menu.subtitle" for "en-US")"},
      {"read", "[]", "not json", {}, "en-US", "I18N_SLOT_SET", R"(message "read" expected Slots {"link"}, got {})"},
      {"read", R"(["x","link"])", "{}", {}, "en-US", "I18N_SLOT_SET",
       R"(message "read" expected Slots {"link"}, got {"link", "x"})"},
      {"menu", "[]", "{}", "title", "en-US", "I18N_SLOT_SET", R"(message "menu.title" expected Slots {"link"}, got {})"},
      {"plain", R"(["link"])", "{}", {}, "en-US", "I18N_SLOT_SET", R"(message "plain" expected Slots {}, got {"link"})"},
      {"read", R"(["link"])", "[]", {}, "en-US", "I18N_ARGUMENT_JSON",
       "invalid message args: invalid type: sequence, expected a map at line 1 column 1"},
      {"read", R"(["link"])", R"({"link":{"type":"slot","value":"__TOLVO_SLOT_x__"}})", {}, "en-US",
       "I18N_SLOT_ARGUMENT_COLLISION", "Slot names must not also appear in scalar message arguments"},
      {"read", R"(["link"])", R"({"link":{"type":"int","value":"1"}})", {}, "en-US", "I18N_SLOT_ARGUMENT_COLLISION",
       "Slot names must not also appear in scalar message arguments"},
      {"named", R"(["link"])", "{}", {}, "en-US", "I18N_ARGUMENT_SET",
       R"(message "named" expected args {"link", "name"}, got {"link"})"},
      {"named", R"(["link"])", R"({"name":{"type":"str","value":"a\nb"}})", {}, "en-US", "I18N_ARGUMENT_PARAGRAPH",
       "$name contains a paragraph boundary"},
      {"choice", R"(["a","b"])", R"({"mode":{"type":"str","value":"short"}})", {}, "en-US",
       "I18N_REQUIRED_SLOT_MISSING", "resolved rich message omitted required Slot $b"},
  };
  for (const Case& c : cases) {
    CountingSource random;
    auto json = rich(random, c.id, c.slots, c.args, c.attribute, c.locale);
    ASSERT_FALSE(json) << c.id << ": " << *json;
    // The expected error is built from code and message alone, and sets in messages are sorted:
    // the names x, link are reported as {"link", "x"}.
    EXPECT_EQ(json.error(), I18nError(c.code, c.message)) << c.id << ": " << json.error().message;
  }
}

TEST(RichResolution, SlotNamesMustBeAJsonArrayOfStrings) {
  const std::string deep(100'000, '[');
  // These cover empty input, wrong types, text after the array, deep nesting, an array left open
  // and a trailing comma. `deep` is a named string because the list holds only views.
  for (std::string_view bad : {std::string_view(""), std::string_view("null"), std::string_view("{}"),
                               std::string_view("[1]"), std::string_view("[] x"), std::string_view(deep),
                               std::string_view(R"(["link")"), std::string_view(R"(["link",])")}) {
    CountingSource random;
    auto json = rich(random, "read", bad);
    ASSERT_FALSE(json) << bad;
    EXPECT_EQ(json.error().code, "I18N_SLOT_NAMES_JSON");
    EXPECT_TRUE(json.error().message.starts_with("invalid Slot-name set: ")) << json.error().message;
    EXPECT_TRUE(json.error().message.find(" at line 1 column ") != std::string::npos) << json.error().message;
  }
  CountingSource random;
  // Columns count from 1: the brace that should be a bracket is at column 1, the number inside the
  // array at column 2.
  EXPECT_EQ(rich(random, "read", "{}").error().message,
            "invalid Slot-name set: invalid type: map, expected a sequence at line 1 column 1");
  EXPECT_EQ(rich(random, "read", "[1]").error().message,
            "invalid Slot-name set: invalid type: integer `1`, expected a string at line 1 column 2");
}

TEST(RichResolution, MarkersHoldTheRandomBytesAndTheNameDigest) {
  for (const auto& [name, digest] : kDigests) {
    EXPECT_EQ(vesk::sha256_hex(name), digest) << name;
    std::array<uint8_t, 16> bytes;
    // Byte i is i * 17 + 15 cut to eight bits: 0x0f, 0x20, 0x31 and so on, until 270 wraps to 0x0e
    // at i = 15. The first and last bytes check that a leading zero digit is kept.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 17 + 0x0f);
    const std::string marker = slot_marker(bytes, vesk::sha256_hex(name));
    // 13 characters of prefix, 32 hex digits for the sixteen bytes, an underscore, 64 digits of
    // digest and two closing underscores make 112. The random part therefore ends at 45.
    EXPECT_EQ(marker.size(), 112u);
    EXPECT_EQ(marker.substr(0, 45), "__TOLVO_SLOT_0f2031425364758697a8b9cadbecfd0e");
    EXPECT_EQ(marker.substr(45), "_" + std::string(digest) + "__");
  }
}

TEST(RichResolution, MarkerCollisionsAndRandomFailures) {
  // The planted marker is in a comment of the de bundle, while the output asked for is served by
  // en: a marker must be absent from the sources of the whole catalog, not just from the text
  // being formatted. With fixed bytes each new try collides again, so the call gives up after 32
  // draws.
  CountingSource in_catalog{.calls = 0, .fixed = 0xab};
  auto json = rich(in_catalog, "read", R"(["link"])");
  ASSERT_FALSE(json);
  EXPECT_EQ(json.error(), I18nError("I18N_SLOT_MARKER_COLLISION", "could not create a collision-free Slot marker"));
  EXPECT_EQ(in_catalog.calls, 32);

  // Here the marker is inside the value of $name. Text from an argument ends up in the formatted
  // message, where it would be cut as if it were a slot.
  CountingSource in_argument{.calls = 0, .fixed = 0xcd};
  const std::string args = R"({"name":{"type":"str","value":"x)" + marker_of(0xcd, "link") + R"(y"}})";
  json = rich(in_argument, "named", R"(["link"])", args);
  ASSERT_FALSE(json);
  EXPECT_EQ(json.error().code, "I18N_SLOT_MARKER_COLLISION");
  EXPECT_EQ(in_argument.calls, 32);
  // The same bytes for another name make another marker.
  CountingSource other{.calls = 0, .fixed = 0xab};
  EXPECT_TRUE(rich(other, "edges", R"(["a","b"])").has_value());
  EXPECT_EQ(other.calls, 2);

  int calls = 0;
  // A source that fails is not asked again, unlike one whose marker collides: the error is
  // returned after one call, with the source's own text at its end.
  RandomSource failing = [&](std::span<uint8_t>) -> std::expected<void, std::string> {
    ++calls;
    return std::unexpected(std::string("Function not implemented"));
  };
  json = resolve_rich_json(catalog(), "en-US", "read", "{}", R"(["link"])", std::nullopt, failing);
  ASSERT_FALSE(json);
  EXPECT_EQ(json.error(), I18nError("I18N_RANDOM", "could not create a Slot marker: Function not implemented"));
  EXPECT_EQ(calls, 1);
}

// The default source hands out buffered bytes once each, across refills,
// and a forked child never repeats the bytes its parent buffered.
TEST(RichResolution, BufferedRandomBytesAreNeverHandedOutTwice) {
  using Draw = std::array<uint8_t, 16>;
  const auto draw = [] {
    // A failed draw is reported with EXPECT because ASSERT returns without a value, which this
    // lambda cannot do.
    Draw bytes{};
    EXPECT_TRUE(buffered_system_random(bytes).has_value());
    return bytes;
  };
  std::set<Draw> seen;
  // insert() reports whether the draw was new. Two equal draws of 16 random bytes are too unlikely
  // to happen by chance, so a repeat means that buffered bytes were used again.
  for (int i = 0; i < 200; ++i) EXPECT_TRUE(seen.insert(draw()).second) << i;

  int pipe_ends[2];
  // The pipe is made before the fork so that both processes hold it; the child sends its draw back
  // through it.
  ASSERT_EQ(pipe(pipe_ends), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child starts with a copy of the parent's buffer and has to notice that it is another
    // process before it takes bytes from it.
    const Draw bytes = draw();
    const bool written = write(pipe_ends[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // _exit leaves without running the exit handlers or flushing the output copied from the
    // parent, so the child cannot report test results a second time.
    _exit(written ? 0 : 1);
  }
  Draw from_child{};
  EXPECT_EQ(read(pipe_ends[0], from_child.data(), from_child.size()), static_cast<ssize_t>(from_child.size()));
  int status = 0;
  waitpid(child, &status, 0);
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The parent draws after the fork as well. Had the child used the copied buffer, both would have
  // taken the same next 16 bytes and these two draws would be equal.
  const Draw from_parent = draw();
  EXPECT_NE(from_child, from_parent);
  EXPECT_FALSE(seen.contains(from_child));
}

TEST(RichResolution, TenThousandSlots) {
  // One output declares 10,000 slots and places the first 90 (a pattern
  // expands at most 100 placeables), so the set is read, compared and given
  // markers, and the first unplaced slot is reported.
  testing::CatalogFixture fixture;
  StringMap contract;
  std::string names = "[";
  std::string text = "tolvo-many =";
  for (int i = 0; i < 10'000; ++i) {
    char name[8];
    // Five digits with leading zeros make the order of the names that of the numbers, so s00090 is
    // the first slot after the ninety placed. Six characters and the terminator fit in the buffer
    // of eight.
    std::snprintf(name, sizeof name, "s%05d", i);
    contract[name] = "Slot";
    names += (i ? ",\"" : "\"") + std::string(name) + "\"";
    if (i < 90) text += std::string(" { SLOT($") + name + ") }";
  }
  names += "]";
  fixture.rows = {{"en", "many", entry("en", "tolvo-many", contract)}};
  fixture.bundles = {{"en", text + "\n"}};
  auto state = testing::build_catalog(fixture);
  CountingSource random;
  auto json = resolve_rich_json(state->loaded, "en", "many", "{}", names, std::nullopt, random.source());
  ASSERT_FALSE(json);
  EXPECT_EQ(json.error(), I18nError("I18N_REQUIRED_SLOT_MISSING", "resolved rich message omitted required Slot $s00090"));
  // Markers are made for all the declared slots before formatting shows that some are not placed.
  // The bytes of this source repeat after 256 draws, but the names keep the markers apart.
  EXPECT_EQ(random.calls, 10'000);
}

TEST(RichResolution, AnUnplacedSlotIsNamedByItsFirst200Characters) {
  // The declared slot that the resolved text leaves out has a name of 5 MB.
  const std::string huge(5'000'000, 's');
  testing::CatalogFixture fixture;
  StringMap contract;
  contract["a"] = "Slot";
  contract[huge] = "Slot";
  fixture.rows = {{"en", "two", entry("en", "tolvo-two", contract)}};
  fixture.bundles = {{"en", "tolvo-two = { SLOT($a) }\n"}};
  auto state = testing::build_catalog(fixture);
  CountingSource random;
  auto json =
      resolve_rich_json(state->loaded, "en", "two", "{}", R"(["a",")" + huge + "\"]", std::nullopt, random.source());
  ASSERT_FALSE(json);
  // The message holds 200 characters of the name and an ellipsis, so an error stays short however
  // long the name it reports.
  EXPECT_EQ(json.error(), I18nError("I18N_REQUIRED_SLOT_MISSING",
                                    "resolved rich message omitted required Slot $" + std::string(200, 's') + "\u2026"));
}

TEST(CompiledText, PrefixIndexAnswersLikeAFullSearch) {
  const std::string link = marker_of(0x11, "link");
  const std::string other = marker_of(0x22, "link");
  const std::string tail = marker_of(0x33, "a");
  CompiledText text;
  // substr(13) drops the marker's own prefix, which is written out here. The text thus holds a
  // bare prefix that starts no marker, followed by the whole marker of `link`.
  text.append("a __TOLVO_SLOT_ and __TOLVO_SLOT_" + link.substr(13) + " b");
  text.append("");
  // Overlapping prefixes: the marker starts at the second one.
  text.append("__TOLVO_SLOT_" + other);
  text.append(tail.substr(0, 60));
  text.append(tail.substr(60));
  // The empty text counts as a part too, so part numbers follow the order of the calls to append.
  ASSERT_EQ(text.parts(), 5u);
  EXPECT_EQ(text.part(1), "");
  for (const std::string& marker : {link, other, tail, marker_of(0x44, "link")}) {
    bool found = false;
    // The plain search looks at each part on its own, so it does not find a marker that runs from
    // one part into the next; the index has to agree.
    for (size_t part = 0; part < text.parts(); ++part) found = found || text.part(part).find(marker) != std::string::npos;
    EXPECT_EQ(text.contains_marker(marker), found) << marker;
  }
  EXPECT_TRUE(text.contains_marker(link));
  EXPECT_TRUE(text.contains_marker(other));
  EXPECT_FALSE(text.contains_marker(tail));  // split between two texts
  // Occurrences of the prefix are counted, not whole markers: two in the first text, two in the
  // third and one in the first half of `tail`. The second half has none.
  EXPECT_EQ(text.markers().size(), 5u);
}

// The prefix at every offset of texts around the widths the search takes
// at a step, alone, overlapping another, and cut short at the text's end:
// the occurrences recorded are exactly those a plain search finds.
TEST(CompiledText, RecordsThePrefixAtEveryOffset) {
  const std::string prefix(CompiledText::kMarkerPrefix);
  for (size_t length = 0; length <= 48; ++length) {
    for (size_t at = 0; at <= length; ++at) {
      // The third insertion holds two occurrences that share an underscore, at 0 and 12 from where
      // it is put: its first twelve characters are completed by the first one of the prefix that
      // follows. The fourth is one character short of an occurrence.
      for (const std::string& inserted : {prefix, "_" + prefix, prefix.substr(0, 12) + prefix, prefix.substr(0, 12)}) {
        std::string piece = std::string(length, 'x').insert(at, inserted);
        for (size_t i = 0; i < piece.size(); i += 5) {
          // This can complete a prefix that was cut short: inserted at 3, its twelve characters
          // end before index 15, where an x turns into the missing underscore. The expected
          // offsets are therefore searched for in the finished text.
          if (piece[i] == 'x') piece[i] = '_';  // lone underscores around it
        }
        CompiledText text;
        text.append(piece);
        std::vector<size_t> expected;
        // The search goes on one character after each hit, not after the whole prefix, so that
        // overlapping occurrences are counted.
        for (size_t found = piece.find(prefix); found != std::string::npos; found = piece.find(prefix, found + 1)) {
          expected.push_back(found);
        }
        const std::string& kept = text.part(0);
        std::vector<size_t> recorded;
        for (std::string_view rest : text.markers()) {
          // Each recorded view runs from its prefix to the end of the kept text. Its start less
          // the start of that text is the offset.
          EXPECT_EQ(rest.data() + rest.size(), kept.data() + kept.size()) << piece;
          recorded.push_back(static_cast<size_t>(rest.data() - kept.data()));
        }
        // markers() is ordered by content, not by position, so the offsets are sorted before they
        // are compared.
        std::ranges::sort(recorded);
        EXPECT_EQ(recorded, expected) << piece;
      }
    }
  }
}

TEST(CompiledText, LaterTextsWithSmallerMarkersStayFindable) {
  // Each text's markers sort before those of the texts appended earlier.
  // Texts appended before the first lookup are indexed by it; from then
  // on each text is indexed as it is appended (`looked_up` texts first).
  for (const int looked_up : {0, 1, 4, 15}) {
    CompiledText text;
    std::vector<std::string> markers;
    // Fifteen texts, from 0xf0 down to 0x10, each with two markers. The hex digits of the fill
    // byte come right after the prefix and decide the order, so "e0" and "e1" sort before "f0" and
    // "f1".
    for (int kind = 0xf0; kind >= 0x10; kind -= 0x10) {
      markers.push_back(marker_of(kind, "link"));
      text.append("x " + markers.back() + " " + marker_of(kind + 1, "b"));
      // With 4, the first lookup comes after the text of 0xc0, so four texts are indexed together
      // and the others one by one. With 15, all of them are appended before any lookup.
      if (static_cast<int>(markers.size()) >= looked_up) {
        EXPECT_TRUE(text.contains_marker(markers.back())) << looked_up;
        // The marker of the next round is not there yet, so a lookup just below the smallest one
        // held must fail.
        EXPECT_FALSE(text.contains_marker(marker_of(kind - 0x10, "link"))) << looked_up;
      }
    }
    const CompiledText moved = std::move(text);
    // The markers are sought again after the move, since an index that still referred to the old
    // object would lose them.
    for (const std::string& marker : markers) EXPECT_TRUE(moved.contains_marker(marker)) << marker;
    EXPECT_FALSE(moved.contains_marker(marker_of(0x05, "link")));
    std::vector<std::string_view> keys;
    // The views run on to the end of their text, so they are cut to 40 characters: the prefix and
    // 27 random digits, enough to tell all these fills apart.
    for (std::string_view rest : moved.markers()) keys.push_back(rest.substr(0, 40));
    EXPECT_EQ(keys.size(), 2 * markers.size());
    EXPECT_TRUE(std::ranges::is_sorted(keys));
  }
}

#ifdef TOLVO_FLUENT_CORPUS
// Every message value of the language packs, one catalog per file: rich
// resolution without slots gives the resolved text as its only segment (none
// when it is empty), and fails exactly where plain resolution fails.
TEST(RichResolution, LanguagePacksGiveTheResolvedTextAsOneSegment) {
  namespace fs = std::filesystem;
  const fs::path corpus = TOLVO_FLUENT_CORPUS;
  if (!fs::is_directory(corpus)) TOLVO_SKIP_MISSING_TEST_INPUT("no Fluent corpus at " + corpus.string());
  size_t resolved = 0;
  size_t files = 0;
  CountingSource random;
  for (const auto& language : fs::directory_iterator(corpus)) {
    if (!language.is_directory()) continue;
    const std::string locale = language.path().filename().string();
    for (const auto& file : fs::recursive_directory_iterator(language.path())) {
      if (file.path().extension() != ".ftl") continue;
      const std::string source = tolvo::test_support::read_file(file.path());
      auto parsed = vesk::fluent::parse_resource(vesk::fluent::source_slice_from_str(source));
      // Files that do not parse without errors are left out, so the ids below come from complete
      // entries.
      if (!parsed.errors.empty()) continue;
      testing::CatalogFixture fixture;
      for (const auto& e : parsed.resource.entries) {
        // Only messages with a value get a row, since one that has just attributes cannot be
        // resolved by its id. Terms and comments are no messages and are passed over.
        if (const auto* message = std::get_if<vesk::fluent::Message>(&e.value); message && message->value) {
          const std::string id(message->id.name.text());
          // The contract is left empty even where the message uses variables. Such a message
          // passes the argument check and fails in the formatter, which brings it to the branch
          // that compares errors.
          fixture.rows.push_back({locale, id, entry(locale, id)});
        }
      }
      fixture.bundles = {{locale, source}};
      auto state = testing::build_catalog(fixture);
      ++files;
      for (const auto& row : fixture.rows) {
        auto plain = resolve_message_json(state->loaded, locale, row.key, "{}", std::nullopt);
        // The same output is resolved both ways, with no slots in the second call, so the two have
        // to agree on text, facts and errors.
        auto json = resolve_rich_json(state->loaded, locale, row.key, "{}", "[]", std::nullopt, random.source());
        if (!plain) {
          ASSERT_FALSE(json) << file.path() << " " << row.key;
          EXPECT_EQ(json.error(), plain.error());
          continue;
        }
        ASSERT_TRUE(json) << file.path() << " " << row.key << ": " << json.error().message;
        std::string one = "[]";
        if (!plain->text.empty()) {
          one = R"([{"type":"text","value":)";
          vesk::json::write_string(one, plain->text);
          one += "}]";
        }
        std::string expected = R"({"segments":)" + one;
        // The facts come from the plain result and bring their own leading comma, so the rich JSON
        // must name the same locales, owner, layer and path.
        append_resolution_facts(expected, *plain);
        expected += '}';
        ASSERT_EQ(*json, expected) << file.path() << " " << row.key;
        ++resolved;
      }
    }
  }
  // Without slots there is no marker to make, so the random source must stay untouched through all
  // the files.
  EXPECT_EQ(random.calls, 0);
  // These lower bounds make the test fail when a changed directory layout or a parser that rejects
  // too much leaves little to compare; otherwise the loops would pass without checking anything.
  EXPECT_GT(files, 800u);
  EXPECT_GT(resolved, 20'000u);
}
#endif

}  // namespace
}  // namespace tolvo::i18n
