// FluentBundle: resources, functions and the formatting of patterns.
#include "vesk_fluent/bundle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "test_util.h"

namespace vesk::fluent {
namespace {

struct Formatted {
  std::string text;
  std::vector<std::string> errors;
};

// A bundle of `source` for `locale`, isolation off unless asked.
FluentBundle bundle_of(std::string_view source, std::string locale = "en", bool isolating = false) {
  FluentBundle bundle(std::move(locale));
  bundle.set_use_isolating(isolating);
  ParseResult parsed = testing::parse(source);
  EXPECT_TRUE(parsed.errors.empty()) << parsed.errors.front().text();
  EXPECT_TRUE(bundle.add_resource(parsed).empty());
  return bundle;
}

Formatted format(const FluentBundle& bundle, std::string_view id, const FluentArgs& args = {}) {
  const Message* message = bundle.message(id);
  EXPECT_NE(message, nullptr) << id;
  std::vector<FormatError> errors;
  Formatted out{bundle.format_pattern(*message->value, args, errors), {}};
  for (const FormatError& e : errors) out.errors.push_back(e.description);
  return out;
}

TEST(FluentBundle, KeepsTheParsesItTakesOver) {
  FluentBundle bundle("en");
  bundle.set_use_isolating(false);
  {
    std::string source = "-t = T\na = { $n ->\n    [one] one { -t }\n   *[other] many { -t }\n}\n";
    EXPECT_TRUE(bundle.add_resource(testing::parse(source)).empty());
    source.assign(source.size(), '#');
  }
  // Later parses grow the bundle's list of parses: the first one's
  // messages stay where they were.
  for (const char* more : {"b = B { a }\n", "c = C\n", "d = D\n-t = other\n"}) bundle.add_resource(testing::parse(more));
  FluentArgs args;
  args.set("n", std::string("x"));
  EXPECT_EQ(format(bundle, "a", args).text, "many T");
  EXPECT_EQ(format(bundle, "b", args).text, "B many T");
}

TEST(FluentBundle, ResolvesLiteralsVariablesReferencesAndTerms) {
  FluentBundle bundle = bundle_of(
      "brand = Tolvo\n"
      "    .short = T\n"
      "-term = Term { $case ->\n"
      "   *[nominative] N\n"
      "    [genitive] G\n"
      "}\n"
      "    .gender = masculine\n"
      "literals = { \"a\\\"b\\\\c\\u00e9\\U01F600\\\\u00e9\" } { 1.50 } { -2 } { e }\n"
      "vars = Hi { $name }, { brand } { brand.short }\n"
      "terms = { -term } { -term(case: \"genitive\") } { -term.gender ->\n"
      "   *[masculine] he\n"
      "    [feminine] she\n"
      "}\n"
      "multi = one\r\n  two\n"
      "nested = { { { $name } } }\n");
  FluentArgs args;
  args.set("name", std::string("Ann"));
  EXPECT_EQ(format(bundle, "vars", args).text, "Hi Ann, Tolvo T");
  EXPECT_EQ(format(bundle, "terms").text, "Term N Term G he");
  EXPECT_EQ(format(bundle, "multi").text, "one\ntwo");
  EXPECT_EQ(format(bundle, "nested", args).text, "Ann");
  Formatted literals = format(bundle, "literals");
  EXPECT_EQ(literals.text, "a\"b\\cé😀\\u00e9 1.5 -2 {e}");
  EXPECT_EQ(literals.errors, std::vector<std::string>{"Unknown message: e"});
}

TEST(FluentBundle, UnknownReferencesAreCollectedWithPlaceholders) {
  FluentBundle bundle = bundle_of(
      "attrs =\n    .a = A\n"
      "broken = { $missing } { nope } { attrs } { attrs.b } { -none } { NONE(1) } { -t(x: 1) }\n"
      "-t = { $x } { $y }\n");
  Formatted out = format(bundle, "broken");
  EXPECT_EQ(out.text, "{$missing} {nope} {attrs} {attrs.b} {-none} {NONE()} 1 {$y}");
  // A term's missing parameter ($y) is no error.
  EXPECT_EQ(out.errors, (std::vector<std::string>{"Unknown variable: $missing", "Unknown message: nope",
                                                  "No value: attrs", "Unknown attribute: attrs.b",
                                                  "Unknown term: -none", "Unknown function: NONE()"}));
}

TEST(FluentBundle, CyclicReferencesAreErrors) {
  FluentBundle bundle = bundle_of("a = A { b }\nb = B { a }\nself = { self }\n");
  Formatted out = format(bundle, "a");
  EXPECT_EQ(out.text, "A B {???}");
  EXPECT_EQ(out.errors, std::vector<std::string>{"Cyclic reference"});
  EXPECT_EQ(format(bundle, "self").errors.size(), 1u);
}

TEST(FluentBundle, SelectMatchesStringsNumbersAndPluralCategories) {
  FluentBundle en = bundle_of(
      "s = { $x ->\n    [a] A\n    [1] One\n    [one] Plural one\n   *[other] Other\n}\n"
      "lit = { 1 ->\n    [one] one\n   *[other] other\n}\n"
      "frac = { 1.0 ->\n    [one] one\n   *[other] other\n}\n");
  auto with = [&](FluentValue value) {
    FluentArgs args;
    args.set("x", std::move(value));
    return format(en, "s", args).text;
  };
  EXPECT_EQ(with(std::string("a")), "A");
  EXPECT_EQ(with(std::string("1")), "Other");  // a string never matches a number key
  EXPECT_EQ(with(FluentNumber{1, 0}), "One");  // the exact key before the category
  EXPECT_EQ(with(FluentNumber{2, 0}), "Other");
  EXPECT_EQ(with(FluentNone{"{$x}"}), "Other");
  EXPECT_EQ(format(en, "lit").text, "one");
  EXPECT_EQ(format(en, "frac").text, "other");  // "1.0" has a visible fraction digit

  FluentBundle ar = bundle_of("n = { $n ->\n    [few] few\n    [many] many\n   *[other] other\n}\n", "ar");
  FluentArgs three;
  three.set("n", FluentNumber{3, 0});
  EXPECT_EQ(format(ar, "n", three).text, "few");
  FluentArgs eleven;
  eleven.set("n", FluentNumber{11, 0});
  EXPECT_EQ(format(ar, "n", eleven).text, "many");
}

TEST(FluentBundle, FunctionsReceiveValuesAndTheirErrorValueShowsTheirNameAsAnError) {
  FluentBundle bundle("en");
  bundle.set_use_isolating(true);
  ASSERT_TRUE(bundle.add_function("JOIN", [](std::span<const FluentValue> positional,
                                             std::span<const NamedValue> named) -> FluentValue {
    if (positional.empty()) return FluentError{};
    std::string out = std::get<std::string>(positional[0]);
    for (const NamedValue& n : named) out += "," + n.name + "=" + number_text(std::get<FluentNumber>(n.value).value);
    return out;
  }));
  EXPECT_FALSE(bundle.add_function("JOIN", nullptr));
  ParseResult parsed = testing::parse(
      "call = x { JOIN(\"a\", k: 2, j: 0.25) } y\n"
      "refused = x { JOIN() } y\n"
      "select = { JOIN() ->\n    [a] A\n   *[b] B\n}\n");
  ASSERT_TRUE(bundle.add_resource(parsed).empty());
  EXPECT_EQ(format(bundle, "call").text, "x \u2068a,k=2,j=0.25\u2069 y");
  // The refusal shows without marks and is collected like any failure,
  // also where it selects the default variant.
  Formatted refused = format(bundle, "refused");
  EXPECT_EQ(refused.text, "x JOIN() y");
  EXPECT_EQ(refused.errors, std::vector<std::string>{"Function refused its arguments: JOIN()"});
  Formatted select = format(bundle, "select");
  EXPECT_EQ(select.text, "B");
  EXPECT_EQ(select.errors, std::vector<std::string>{"Function refused its arguments: JOIN()"});
}

TEST(FluentBundle, DuplicateIdsAreReportedAndTheFirstKept) {
  FluentBundle bundle("en");
  ParseResult parsed = testing::parse("a = first\na = second\n-t = x\n-t = y\n");
  EXPECT_EQ(bundle.add_resource(parsed),
            (std::vector<std::string>{"Attempt to override an existing message: \"a\"",
                                      "Attempt to override an existing term: \"-t\""}));
  EXPECT_EQ(format(bundle, "a").text, "first");
}

TEST(FluentBundle, RepeatedIdsAcrossResourcesAndTableGrowthKeepTheFirstOfEach) {
  // Enough terms that their table grows while they are added, and a second
  // resource repeating ids of both kinds among new ones.
  FluentBundle bundle("en");
  std::string first;
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    first += "m" + n + " = first m" + n + "\n-t" + n + " = first t" + n + "\n";
  }
  EXPECT_TRUE(bundle.add_resource(testing::parse(first)).empty());
  EXPECT_EQ(bundle.add_resource(testing::parse("m40 = new\n-t3 = again\nm39 = again\n-t40 = new\nm40 = again\n")),
            (std::vector<std::string>{"Attempt to override an existing term: \"-t3\"",
                                      "Attempt to override an existing message: \"m39\"",
                                      "Attempt to override an existing message: \"m40\""}));
  for (int i = 0; i <= 40; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(format(bundle, "m" + n).text, i < 40 ? "first m" + n : "new");
    const Term* term = bundle.term("t" + n);
    ASSERT_NE(term, nullptr) << n;
    EXPECT_EQ(std::get<TextElement>(term->value.elements.front().value).value.text(),
              i < 40 ? "first t" + n : "new");
  }
  EXPECT_EQ(bundle.message("t0"), nullptr);
  EXPECT_EQ(bundle.term("m0"), nullptr);
}

TEST(FluentBundle, PlaceableBudgetEndsDoublingReferencesQuickly) {
  std::string source = "m0 = x\n";
  for (int i = 1; i <= 30; ++i) {
    source += "m" + std::to_string(i) + " = { m" + std::to_string(i - 1) + " }{ m" + std::to_string(i - 1) + " }\n";
  }
  FluentBundle bundle = bundle_of(source);
  // 2^30 expansions without the budget; it stops after the 100th.
  Formatted out = format(bundle, "m30");
  ASSERT_EQ(out.errors.size(), 1u);
  EXPECT_EQ(out.errors[0], "Too many placeables expanded in one pattern (at most 100)");
  // 100 placeables are fine: m6 expands 2 + 4 + ... + 64 = 126, m5 62.
  EXPECT_TRUE(format(bundle, "m5").errors.empty());
  EXPECT_EQ(format(bundle, "m5").text, std::string(32, 'x'));
}

TEST(FluentBundle, FindMessagesAgreesWithMessage) {
  // Enough messages for several groups and a table with long probes; an
  // attributes-only message, missing and repeated ids, and an empty list.
  std::string source = "attrs =\n    .a = A\n";
  for (int i = 0; i < 300; ++i) source += "m" + std::to_string(i) + " = v" + std::to_string(i) + "\n";
  const FluentBundle bundle = bundle_of(source);
  std::vector<std::string> names = {"attrs", "m0", "missing", "m299", "m0", "-m1", ""};
  for (int i = 0; i < 400; i += 7) names.push_back("m" + std::to_string(i));
  const std::vector<std::string_view> ids(names.begin(), names.end());
  // Every result is written: none is left as it was.
  const FluentBundle other = bundle_of("x = y\n");
  for (const size_t count : {size_t{0}, size_t{1}, size_t{16}, size_t{17}, ids.size()}) {
    std::vector<const Message*> found(count, other.message("x"));
    bundle.find_messages(std::span(ids).first(count), found);
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(found[i], bundle.message(ids[i])) << ids[i];
    // With the ids as the bundle holds them: those of its parse's text, the
    // same bytes; an empty view for each id not found.
    std::vector<const Message*> again(count, other.message("x"));
    std::vector<std::string_view> kept(count, "stale");
    bundle.find_messages(std::span(ids).first(count), again, kept);
    EXPECT_EQ(again, found);
    for (size_t i = 0; i < count; ++i) {
      if (found[i] == nullptr) {
        EXPECT_EQ(kept[i].data(), nullptr) << ids[i];
      } else {
        EXPECT_EQ(kept[i], ids[i]);
        EXPECT_NE(kept[i].data(), ids[i].data()) << ids[i];
        EXPECT_EQ(kept[i].data(), found[i]->id.name.text().data()) << ids[i];
      }
    }
  }
  EXPECT_EQ(FluentBundle("en").message("m0"), nullptr);
}

TEST(FluentBundle, MessageAddedAtAPlaceHasExactlyThatId) {
  // Places count messages only, in the order added: the term and the
  // comment between them take none.
  const FluentBundle bundle = bundle_of("a = A\n-t = T\n# note\nbb = B\nattrs =\n    .x = X\n");
  const std::tuple<size_t, std::string_view, const Message*> cases[] = {
      {0, "a", bundle.message("a")},    {1, "bb", bundle.message("bb")}, {2, "attrs", bundle.message("attrs")},
      {1, "a", nullptr},                {0, "bb", nullptr},              {1, "b", nullptr},
      {1, "bc", nullptr},               {1, "t", nullptr},               {3, "a", nullptr},
      {size_t{1} << 40, "a", nullptr},
  };
  const std::string_view stale = "stale";
  for (const auto& [place, id, expected] : cases) {
    std::string_view kept = stale;
    EXPECT_EQ(bundle.message_added_at(place, id, &kept), expected) << place << " " << id;
    // The bundle's own view of the id, or nothing written.
    EXPECT_EQ(kept.data(), expected != nullptr ? expected->id.name.text().data() : stale.data()) << place << " " << id;
  }
  // Ids of every length around the sixteen and thirty-two bytes compared as
  // two words: a difference in any one byte is seen.
  for (const size_t size : {size_t{15}, size_t{16}, size_t{17}, size_t{26}, size_t{31}, size_t{32}, size_t{33}}) {
    std::string id;
    for (size_t i = 0; i < size; ++i) id += static_cast<char>('a' + i % 26);
    const FluentBundle one = bundle_of(id + " = v\n");
    ASSERT_NE(one.message_added_at(0, id), nullptr) << id;
    for (size_t at = 0; at < size; ++at) {
      std::string other = id;
      other[at] = other[at] == 'z' ? 'y' : static_cast<char>(other[at] + 1);
      EXPECT_EQ(one.message_added_at(0, other), nullptr) << other;
    }
  }
}

// Entries handed over with their ids. A bundle that holds none yet takes
// entries whose message ids rise, and whose term ids do, as they are, and
// indexes them at its first lookup (once, also when several threads look
// up at once); other lists one entry at a time, reporting repeated ids.
// Either way every entry is found, and a later resource conflicts with
// them.
TEST(FluentBundle, HandedOverEntriesAreFoundWhateverTheirOrder) {
  const ParseResult parsed = testing::parse("a = A\n-t = T\nb = B\nc = C\n-u = U\nab = AB\n");
  ASSERT_TRUE(parsed.errors.empty());
  const auto& parsed_entries = parsed.resource.entries;
  const std::pair<std::vector<size_t>, std::vector<std::string>> cases[] = {
      {{0, 1, 2, 3, 4}, {}},     // a b c, t u: rising
      {{0, 5, 2, 1, 4}, {}},     // a ab b: rising byte-wise
      {{2, 0, 1, 3, 4}, {}},     // b before a
      {{0, 4, 2, 1, 3}, {}},     // u before t
      {{0, 2, 3, 2, 1}, {"Attempt to override an existing message: \"b\""}},
      {{0, 1, 2, 1}, {"Attempt to override an existing term: \"-t\""}},
  };
  for (const auto& [order, conflicts] : cases) {
    std::vector<HeldEntry> entries;
    std::vector<std::string_view> message_ids;
    for (const size_t i : order) {
      const Entry& entry = parsed_entries[i];
      if (const auto* message = std::get_if<Message>(&entry.value)) {
        const std::string_view id = message->id.name.text();
        entries.push_back(HeldEntry{id, message, nullptr, vesk::hash_text(id)});
        message_ids.push_back(id);
      } else {
        const auto& term = std::get<Term>(entry.value);
        const std::string_view id = term.id.name.text();
        entries.push_back(HeldEntry{id, nullptr, &term, vesk::hash_text(id)});
      }
    }
    FluentBundle bundle("en");
    EXPECT_EQ(bundle.add_entries(entries, {}), conflicts);
    // The first held entry of each id is the one found.
    const auto first_of = [&](std::string_view id) -> const HeldEntry& {
      return *std::find_if(entries.begin(), entries.end(), [&](const HeldEntry& e) { return e.id == id; });
    };
    // Several threads look up the bundle's first lookups at once.
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (size_t t = 0; t < wrong.size(); ++t) {
      threads.emplace_back([&, t] {
        for (const HeldEntry& entry : entries) {
          if (entry.message != nullptr && bundle.message(entry.id) != first_of(entry.id).message) ++wrong[t];
          if (entry.term != nullptr && bundle.term(entry.id) != first_of(entry.id).term) ++wrong[t];
        }
        if (bundle.message("zz") != nullptr || bundle.term("a") != nullptr) ++wrong[t];
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(wrong.size(), 0)) << conflicts.size();
    std::vector<const Message*> found(message_ids.size());
    bundle.find_messages(message_ids, found);
    for (size_t i = 0; i < message_ids.size(); ++i) EXPECT_EQ(found[i], first_of(message_ids[i]).message);
    // A resource added later meets the ids it repeats.
    const ParseResult later = testing::parse("b = again\n-t = again\nnew = New\n");
    const std::vector<std::string> expected_later = {"Attempt to override an existing message: \"b\"",
                                                     "Attempt to override an existing term: \"-t\""};
    EXPECT_EQ(bundle.add_resource(later), expected_later);
    EXPECT_NE(bundle.message("new"), nullptr);
    EXPECT_EQ(bundle.message("a"), first_of("a").message);
  }
}

TEST(FluentBundle, FindMessagesSeesPastAnIdWhoseHashBeginsAlike) {
  // Two ids whose hashes agree in their low 32 bits (found among many):
  // the first slot of that hash may hold the other id.
  std::vector<std::pair<uint32_t, std::string>> hashed;
  for (int i = 0; i < 300000; ++i) {
    std::string id = "id" + std::to_string(i);
    hashed.emplace_back(static_cast<uint32_t>(std::hash<std::string_view>{}(id)), std::move(id));
  }
  std::sort(hashed.begin(), hashed.end());
  size_t at = 1;
  while (at < hashed.size() && hashed[at].first != hashed[at - 1].first) ++at;
  ASSERT_LT(at, hashed.size());
  const std::string& a = hashed[at - 1].second;
  const std::string& b = hashed[at].second;
  for (const std::string& source : {a + " = A\n", b + " = B\n", a + " = A\n" + b + " = B\n", b + " = B\n" + a + " = A\n"}) {
    const FluentBundle bundle = bundle_of(source);
    const std::string_view ids[] = {a, b};
    const Message* found[2] = {};
    std::string_view kept[2];
    bundle.find_messages(ids, found, kept);
    EXPECT_EQ(found[0], bundle.message(a)) << source;
    EXPECT_EQ(found[1], bundle.message(b)) << source;
    // The id of the item found past the first slot of that hash.
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(kept[i], found[i] != nullptr ? ids[i] : std::string_view()) << source;
  }
}

TEST(FluentBundle, NumberText) {
  EXPECT_EQ(number_text(3), "3");
  EXPECT_EQ(number_text(0.5), "0.5");
  EXPECT_EQ(number_text(-0.0), "0");
  EXPECT_EQ(number_text(1e21), "1000000000000000000000");
  EXPECT_EQ(number_text(-1e-7), "-0.0000001");
}

}  // namespace
}  // namespace vesk::fluent
