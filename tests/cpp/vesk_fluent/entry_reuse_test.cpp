// parse_ranges and EntryReuse: sources parsed piece by piece, trees shared
// between pieces of the same text.
#include "vesk_fluent/entry_reuse.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_fluent/bundle.h"
#include "vesk_fluent/parser.h"

namespace vesk::fluent {
namespace {

// A source kept alive for the whole test, as a loader keeps its texts.
SharedSourceSlice kept_source(std::string text) { return source_slice_from_str(std::move(text)); }

// The offset of `needle` in the source.
uint64_t offset_of(const SharedSourceSlice& source, std::string_view needle) {
  const size_t at = source.text().find(needle);
  EXPECT_NE(at, std::string_view::npos) << needle;
  return source.start() + at;
}

TEST(ParseRanges, ParsesEachRangeAsASourceOfItsOwn) {
  const SharedSourceSlice source = kept_source(
      "a = A { $x }\n    .t = T\nskipped = S\n"
      "b = { $n ->\n   *[one] B\n}\nbroken { x\n"
      "# comment\nc = C\n-t = T\n");
  const std::vector<SourceRange> ranges = {
      {source.start(), offset_of(source, "skipped")},
      {offset_of(source, "b = "), offset_of(source, "-t")},
      {offset_of(source, "-t"), source.end()},
  };
  const ParseResult parsed = parse_ranges(source, ranges);

  // The parses alone stay alive while their entries are compared: the
  // entries' texts borrow their storages.
  std::vector<ParseResult> alone_parses;
  std::vector<Entry> expected_entries;
  std::vector<ParseError> expected_errors;
  for (const SourceRange& range : ranges) {
    const ParseResult& alone = alone_parses.emplace_back(parse_resource(source.sub(range.start, range.end)));
    expected_entries.insert(expected_entries.end(), alone.resource.entries.begin(), alone.resource.entries.end());
    expected_errors.insert(expected_errors.end(), alone.errors.begin(), alone.errors.end());
  }
  ASSERT_EQ(parsed.resource.entries.size(), expected_entries.size());
  for (size_t i = 0; i < expected_entries.size(); ++i) EXPECT_EQ(parsed.resource.entries[i], expected_entries[i]) << i;
  EXPECT_EQ(parsed.errors, expected_errors);
  ASSERT_EQ(parsed.errors.size(), 1u);  // "broken { x", as Junk

  // The patterns are numbered on through the ranges: a's value and
  // attribute, then b's, c's (the comment is c's) and the term's.
  const auto& b = std::get<Message>(parsed.resource.entries[1].value);
  EXPECT_EQ(b.value->index, 2u);
  const auto& t = std::get<Term>(parsed.resource.entries[4].value);
  EXPECT_EQ(t.value.index, 4u);
}

// Formats the value and every attribute of each message of `source` in a
// bundle of its plain parse and in one of `pieces`, and expects the same
// texts and errors.
void expect_formats_as_plain_parse(const SharedSourceSlice& source, const EntryReuse::Pieces& pieces) {
  const ParseResult plain = parse_resource(source, kMaxNestingLimit);
  ASSERT_TRUE(plain.errors.empty());
  FluentBundle whole("en");
  FluentBundle cut("en");
  ASSERT_EQ(whole.add_resource(plain), cut.add_entries(pieces.entries, pieces.storages));
  FluentArgs args;
  args.set("x", std::string("X"));
  for (const Entry& entry : plain.resource.entries) {
    const auto* message = std::get_if<Message>(&entry.value);
    if (message == nullptr) continue;
    const std::string_view id = message->id.name.text();
    const Message* a = whole.message(id);
    const Message* b = cut.message(id);
    ASSERT_TRUE(a != nullptr && b != nullptr) << id;
    std::vector<const Pattern*> patterns_a;
    std::vector<const Pattern*> patterns_b;
    if (a->value) patterns_a.push_back(&*a->value);
    if (b->value) patterns_b.push_back(&*b->value);
    for (const Attribute& attribute : a->attributes) patterns_a.push_back(&attribute.value);
    for (const Attribute& attribute : b->attributes) patterns_b.push_back(&attribute.value);
    ASSERT_EQ(patterns_a.size(), patterns_b.size()) << id;
    for (size_t i = 0; i < patterns_a.size(); ++i) {
      std::vector<FormatError> errors_a;
      std::vector<FormatError> errors_b;
      EXPECT_EQ(whole.format_pattern(*patterns_a[i], args, errors_a), cut.format_pattern(*patterns_b[i], args, errors_b))
          << id;
      EXPECT_EQ(errors_a, errors_b) << id;
    }
  }
}

TEST(EntryReuse, BundlesFormatAsBundlesOfPlainParses) {
  // Each group goes through one EntryReuse, source after source.
  const std::vector<std::vector<std::string>> groups = {
      // The same bodies under other ids, across sources and within one.
      {"-brand = Tolvo\na = Hi { $x } and { -brand }\nb = Hi { $x } and { -brand }\nc = Plain\n",
       "-other = Tolvo\nd = Hi { $x } and { -brand }\ne = Plain\nf = Plain\n-brand = Tolvo\n"},
      // Cycles through messages of one body: a format call must meet the
      // cycle where a plain bundle meets it.
      {"a = x { c }\nb = x { c }\nc = y { b }\n", "p = x { c }\nq = x { c }\nc = y { q }\n",
       "-t = { -u }\n-u = { m }\nm = m { -t }\nn = m { -t }\no = { n } { m.a }\n    .a = { o }\n"},
      // Selects, attributes, multi-line values, CR LF, a last line
      // without its break.
      {"s = { $x ->\n    [X] ex\n   *[other] { $x } other\n }\n    .title = T\n"
       "m =\n    one\n    two\r\nn = { s.title } { s }\no = tail",
       "s2 = { $x ->\n    [X] ex\n   *[other] { $x } other\n }\n    .title = T\no2 = tail\n"},
      // A term and a message of the same body stay apart.
      {"-t = T\nm = T\nu = { -t }{ m }\n"},
      // Ids defined twice: the same conflicts, the first definition kept.
      {"a = A\na = B\n-t = x\n-t = y\nb = { -t }\n"},
  };
  for (const auto& group : groups) {
    std::vector<SharedSourceSlice> sources;  // outliving `reuse`, which reads them
    EntryReuse reuse;
    for (const std::string& text : group) {
      const SharedSourceSlice& source = sources.emplace_back(kept_source(text));
      const auto pieces = reuse.parse(source, kMaxNestingLimit);
      ASSERT_TRUE(pieces.has_value()) << text;
      expect_formats_as_plain_parse(source, *pieces);
    }
  }
}

// The message node a source's pieces hold under `id`.
const Message* held(const EntryReuse::Pieces& pieces, std::string_view id) {
  for (const HeldEntry& entry : pieces.entries) {
    if (entry.id == id) return entry.message;
  }
  ADD_FAILURE() << id;
  return nullptr;
}

TEST(EntryReuse, SharesATreeWithinASourceOnlyWhereNoFormatCallComesBackToIt) {
  EntryReuse reuse;
  const SharedSourceSlice first = kept_source(
      "a = { $x } one\nb = { $x } one\n"
      "c = see { a }\nd = see { a }\n"
      "e = to { c }\nf = to { c }\n");
  const SharedSourceSlice second = kept_source("g = { $x } one\nh = to { c }\ni = to { c }\nc = see { a }\na = A\n");
  const auto one = reuse.parse(first, kMaxNestingLimit);
  const auto two = reuse.parse(second, kMaxNestingLimit);
  ASSERT_TRUE(one && two);
  // Variables only: one tree throughout.
  EXPECT_EQ(held(*one, "a"), held(*one, "b"));
  EXPECT_EQ(held(*two, "g"), held(*one, "a"));
  // References to messages without references: one tree.
  EXPECT_EQ(held(*one, "c"), held(*one, "d"));
  // References to a message with references: a tree of its own for each
  // message of a source, the first of them shared with the source before.
  EXPECT_NE(held(*one, "e"), held(*one, "f"));
  EXPECT_EQ(held(*two, "h"), held(*one, "e"));
  EXPECT_NE(held(*two, "i"), held(*one, "e"));
  EXPECT_NE(held(*two, "i"), held(*one, "f"));
  // The ids are each source's own.
  EXPECT_EQ(two->entries.front().id.data(), second.text().data());
}

// Equal bodies are found equal whatever follows them: more text (read in
// place, the bytes past the body cleared) or the end of the text.
TEST(EntryReuse, FindsEqualBodiesOfEveryLength) {
  std::vector<SharedSourceSlice> sources;  // outliving `reuse`, which reads them
  EntryReuse reuse;
  for (size_t length = 1; length <= 40; ++length) {
    const std::string value(length, 'v');
    const std::string text = "a = " + value + "\nb = " + value + "\nzzzzzzzzzzzzzzzzzzzz = other\nc = " + value;
    const SharedSourceSlice& source = sources.emplace_back(kept_source(text));
    const auto pieces = reuse.parse(source, kMaxNestingLimit);
    ASSERT_TRUE(pieces.has_value()) << length;
    // "c" ends the text without its line break: a body of its own.
    EXPECT_EQ(held(*pieces, "a"), held(*pieces, "b")) << length;
    EXPECT_NE(held(*pieces, "a"), held(*pieces, "c")) << length;
    // The same body ending the text of the next source.
    const auto again = reuse.parse(sources.emplace_back(kept_source("d = " + value + "\n")), kMaxNestingLimit);
    ASSERT_TRUE(again.has_value()) << length;
    EXPECT_EQ(held(*again, "d"), held(*pieces, "a")) << length;
  }
  // A body of two lines: its line feed, at every place against the
  // sixteen-byte steps of the scan, goes on the body.
  for (size_t length = 1; length <= 40; ++length) {
    const std::string value = std::string(length, 'v') + "\n    w";
    const SharedSourceSlice& source = sources.emplace_back(kept_source("a = " + value + "\nb = " + value + "\n"));
    const auto pieces = reuse.parse(source, kMaxNestingLimit);
    ASSERT_TRUE(pieces.has_value()) << length;
    EXPECT_EQ(held(*pieces, "a"), held(*pieces, "b")) << length;
    expect_formats_as_plain_parse(source, *pieces);
  }
}

TEST(EntryReuse, RefusesSourcesItCannotCutIntoEntries) {
  struct Case {
    std::string_view name;
    std::string_view text;
  };
  const Case cases[] = {
      {"comment first", "# about a\na = A\n"},
      {"comment between", "a = A\n# about b\nb = B\n"},
      {"blank first line", "\na = A\n"},
      {"junk", "a = A\n}\n"},
      {"placeable over a line of a letter", "a = {\nb }\n"},
      {"term without a name", "- = x\n"},
      {"broken entry", "a = { b\nc = C\n"},
  };
  std::vector<SharedSourceSlice> sources;  // outliving `reuse`, which reads them
  EntryReuse reuse;
  for (const Case& c : cases) {
    sources.push_back(kept_source(std::string(c.text)));
    EXPECT_FALSE(reuse.parse(sources.back(), kMaxNestingLimit).has_value()) << c.name;
  }
  // A refused source leaves nothing wrong behind: bodies met in one are
  // parsed afresh or taken from trees that parsed on their own.
  const SharedSourceSlice source = kept_source("x = A\ny = B\nz = C\nb = B\n");
  const auto pieces = reuse.parse(source, kMaxNestingLimit);
  ASSERT_TRUE(pieces.has_value());
  expect_formats_as_plain_parse(source, *pieces);
}

TEST(EntryReuse, KeepsItsTreesAliveWithTheBundle) {
  FluentBundle bundle("en");
  bundle.set_use_isolating(false);
  const SharedSourceSlice first = kept_source("a = { $x } and more\n");
  const SharedSourceSlice second = kept_source("b = { $x } and more\n");
  {
    EntryReuse reuse;
    ASSERT_TRUE(reuse.parse(first, kMaxNestingLimit));
    const auto pieces = reuse.parse(second, kMaxNestingLimit);
    ASSERT_TRUE(pieces);
    EXPECT_TRUE(bundle.add_entries(pieces->entries, pieces->storages).empty());
  }
  FluentArgs args;
  args.set("x", std::string("X"));
  std::vector<FormatError> errors;
  EXPECT_EQ(bundle.format_pattern(*bundle.message("b")->value, args, errors), "X and more");
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace vesk::fluent
