// The PEG runtime on small grammars: which attempts a failed run reports,
// and which matches a successful run records.
#include "tolvo_template_parser/grammar/peg_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tolvo::peg::GrammarError;
using tolvo::peg::State;

// Rule values are chosen out of alphabetical order, so that sorting by value
// is visible.
enum class Toy : uint8_t { c = 1, b = 2, a = 3, inner = 4, outer = 5, kw = 6, top = 7 };

using ToyState = State<Toy>;

GrammarError<Toy> fail(ToyState& s, bool ok) {
  EXPECT_FALSE(ok);
  return s.error();
}

std::string shape(ToyState& s) {
  std::string out;
  for (const auto& r : s.take_records())
    out += std::to_string(static_cast<int>(r.rule)) + "[" + std::to_string(r.start) + "," + std::to_string(r.end) +
           ")" + std::to_string(r.next) + " ";
  return out;
}

TEST(PegAttempts, SingleInnerAttemptStandsForItsRule) {
  ToyState s("b");
  auto inner = [&] { return s.normal_rule(Toy::inner, [&] { return s.literal("a"); }); };
  bool ok = s.normal_rule(Toy::outer, [&] { return inner(); });
  EXPECT_EQ(fail(s, ok), (GrammarError<Toy>{0, {Toy::inner}, {}}));
}

TEST(PegAttempts, SeveralInnerAttemptsAreReplacedByTheirRule) {
  ToyState s("q");
  auto one = [&](Toy r, const char* lit) { return s.normal_rule(r, [&] { return s.literal(lit); }); };
  bool ok = s.normal_rule(Toy::outer, [&] { return one(Toy::a, "a") || one(Toy::b, "b"); });
  EXPECT_EQ(fail(s, ok), (GrammarError<Toy>{0, {Toy::outer}, {}}));
}

TEST(PegAttempts, AttemptsBehindTheFarthestOffsetAreIgnored) {
  // (a ~ b) / c over "aq": b fails at 1, the later c at 0 does not count, and
  // the outer rules started before the farthest offset are not recorded.
  ToyState s("aq");
  auto one = [&](Toy r, const char* lit) { return s.normal_rule(r, [&] { return s.literal(lit); }); };
  bool ok = s.normal_rule(Toy::top, [&] {
    return s.sequence([&] { return one(Toy::a, "a") && one(Toy::b, "b"); }) || one(Toy::c, "c");
  });
  EXPECT_EQ(fail(s, ok), (GrammarError<Toy>{1, {Toy::b}, {}}));
}

TEST(PegAttempts, FartherAttemptEmptiesBothLists) {
  // (!kw ~ "q") / ("k" ~ b) over "kz": kw succeeds inside ! at 0 (unexpected
  // list), then b fails at 1, which clears the lists before it is recorded.
  ToyState s("kz");
  auto kw = [&] { return s.normal_rule(Toy::kw, [&] { return s.literal("k"); }); };
  auto b = [&] { return s.normal_rule(Toy::b, [&] { return s.literal("b"); }); };
  bool ok = s.sequence([&] { return s.lookahead(false, kw) && s.literal("q"); }) ||
            s.sequence([&] { return s.literal("k") && b(); });
  EXPECT_EQ(fail(s, ok), (GrammarError<Toy>{1, {Toy::b}, {}}));
}

TEST(PegAttempts, ListsComeSortedByValueEachRuleOnce) {
  // The rules fail at 1 in the order a, b, c, a; their values order c, b, a.
  ToyState s("xq");
  auto one = [&](Toy r, const char* lit) { return s.normal_rule(r, [&] { return s.literal(lit); }); };
  bool ok = s.normal_rule(Toy::top, [&] {
    return s.sequence([&] {
      return s.literal("x") && (one(Toy::a, "a") || one(Toy::b, "b") || one(Toy::c, "c") || one(Toy::a, "aa"));
    });
  });
  EXPECT_EQ(fail(s, ok), (GrammarError<Toy>{1, {Toy::c, Toy::b, Toy::a}, {}}));
}

TEST(PegAttempts, NothingRecordedGivesOffsetZeroAndEmptyLists) {
  ToyState s("abc");
  // Only atoms, and a rule that fails while atomic is in force.
  bool ok = s.sequence([&] {
    return s.literal("ab") && s.with_atomicity(tolvo::peg::Atomicity::kAtomic, [&] {
             return s.normal_rule(Toy::a, [&] { return s.literal("x"); });
           });
  });
  EXPECT_EQ(fail(s, ok), (GrammarError<Toy>{0, {}, {}}));
}

TEST(PegAttempts, AtomicRuleHidesItsInnerAttempts) {
  auto run = [](bool atomic) {
    ToyState s("xq");
    auto body = [&] {
      return s.sequence([&] { return s.literal("x") && s.normal_rule(Toy::inner, [&] { return s.literal("y"); }); });
    };
    bool ok = atomic ? s.atomic_rule(Toy::top, body) : s.normal_rule(Toy::top, body);
    return fail(s, ok);
  };
  EXPECT_EQ(run(false), (GrammarError<Toy>{1, {Toy::inner}, {}}));
  EXPECT_EQ(run(true), (GrammarError<Toy>{0, {Toy::top}, {}}));
}

TEST(PegAttempts, CompoundAtomicRuleRecordsInsideAnAtomicRule) {
  // top is atomic; outer is compound-atomic, so outer and its normal inner
  // rule record again. inner alone stands for outer.
  ToyState s("xq");
  bool ok = s.atomic_rule(Toy::top, [&] {
    return s.sequence([&] {
      return s.literal("x") && s.compound_atomic_rule(Toy::outer, [&] {
               return s.normal_rule(Toy::inner, [&] { return s.literal("y"); });
             });
    });
  });
  EXPECT_EQ(fail(s, ok), (GrammarError<Toy>{1, {Toy::inner}, {}}));
}

TEST(PegAttempts, RuleSucceedingInsideNegativeLookaheadIsUnexpected) {
  auto run = [](int negations) {
    ToyState s("k");
    auto kw = [&] { return s.normal_rule(Toy::kw, [&] { return s.literal("k"); }); };
    bool ok = s.normal_rule(Toy::top, [&] {
      return s.sequence([&] {
        bool look = negations == 1 ? s.lookahead(false, kw)
                                   : s.lookahead(false, [&] { return s.lookahead(false, kw); });
        return look && s.literal("z");
      });
    });
    return fail(s, ok);
  };
  // !kw: kw is the single attempt at 0 and stands for top.
  EXPECT_EQ(run(1), (GrammarError<Toy>{0, {}, {Toy::kw}}));
  // !!kw: the inner lookahead is positive, so kw's success is not recorded.
  EXPECT_EQ(run(2), (GrammarError<Toy>{0, {Toy::top}, {}}));
}

TEST(PegAttempts, FailureInsideNegativeLookaheadIsNotRecorded) {
  ToyState s("a");
  auto b = [&] { return s.normal_rule(Toy::b, [&] { return s.literal("b"); }); };
  bool ok = s.sequence([&] { return s.lookahead(false, b) && s.literal("c"); });
  EXPECT_EQ(fail(s, ok), (GrammarError<Toy>{0, {}, {}}));
}

TEST(PegMatches, RuleKindsProduceTheirMatches) {
  // top (normal) holds: a (atomic) without an inner match though it calls b;
  // the match of c, called from a silent piece; outer (compound-atomic) with
  // its inner c.
  ToyState s("abcc");
  auto b = [&] { return s.normal_rule(Toy::b, [&] { return s.literal("b"); }); };
  auto c = [&] { return s.normal_rule(Toy::c, [&] { return s.literal("c"); }); };
  auto silent_piece = [&] { return c(); };
  bool ok = s.normal_rule(Toy::top, [&] {
    return s.sequence([&] {
      return s.atomic_rule(Toy::a, [&] { return s.sequence([&] { return s.literal("a") && b(); }); }) &&
             silent_piece() && s.compound_atomic_rule(Toy::outer, [&] { return c(); });
    });
  });
  ASSERT_TRUE(ok);
  EXPECT_EQ(shape(s), "7[0,4)5 3[0,2)2 1[2,3)3 5[3,4)5 1[3,4)5 ");
}

TEST(PegMatches, AtomicRuleInsideAtomicProducesNothing) {
  ToyState s("a");
  bool ok = s.atomic_rule(Toy::top, [&] { return s.atomic_rule(Toy::a, [&] { return s.literal("a"); }); });
  ASSERT_TRUE(ok);
  EXPECT_EQ(shape(s), "7[0,1)1 ");
}

TEST(PegMatches, FailedSequenceAndLookaheadLeaveNoMatches) {
  ToyState s("ab");
  auto a = [&] { return s.normal_rule(Toy::a, [&] { return s.literal("a"); }); };
  auto b = [&] { return s.normal_rule(Toy::b, [&] { return s.literal("b"); }); };
  bool ok = s.sequence([&] { return a() && s.literal("x"); }) ||
            s.sequence([&] { return s.lookahead(true, a) && a() && b(); });
  ASSERT_TRUE(ok);
  EXPECT_EQ(shape(s), "3[0,1)1 2[1,2)2 ");
}

TEST(PegMatches, MatchesBeyondOnePerByteAreAllKept) {
  // Three matches per byte, past the room reserved for one per byte, with a
  // match dropped by a failed sequence now and then: every match kept is in
  // place, in pre-order, with its end and the index after its subtree.
  constexpr uint32_t kBytes = 5000;
  const std::string text(kBytes, 'a');
  ToyState s(text);
  auto empty = [&](Toy r) { return s.normal_rule(r, [] { return true; }); };
  bool ok = s.normal_rule(Toy::top, [&] {
    for (uint32_t i = 0; i < kBytes; ++i) {
      if (i % 3 == 0 && s.sequence([&] { return empty(Toy::b) && s.literal("x"); })) return false;
      if (!s.normal_rule(Toy::inner,
                         [&] { return empty(Toy::c) && s.normal_rule(Toy::a, [&] { return s.literal("a"); }); }))
        return false;
    }
    return true;
  });
  ASSERT_TRUE(ok);
  const auto records = s.take_records();
  ASSERT_EQ(records.size(), 1 + 3 * size_t{kBytes});
  EXPECT_EQ(records[0], (tolvo::peg::MatchRecord<Toy>{0, kBytes, 1 + 3 * kBytes, Toy::top}));
  for (uint32_t i = 0; i < kBytes; ++i) {
    const uint32_t at = 1 + 3 * i;
    ASSERT_EQ(records[at], (tolvo::peg::MatchRecord<Toy>{i, i + 1, at + 3, Toy::inner})) << i;
    ASSERT_EQ(records[at + 1], (tolvo::peg::MatchRecord<Toy>{i, i, at + 2, Toy::c})) << i;
    ASSERT_EQ(records[at + 2], (tolvo::peg::MatchRecord<Toy>{i, i + 1, at + 3, Toy::a})) << i;
  }
}

TEST(PegMatches, AppendedRecordsMoveTheirSpansAndRebaseTheirSubtrees) {
  // A subtree of an earlier run (at index 10 there) copied again and again
  // behind a match of this run, moved on by 4 bytes and back by 2 in turn,
  // past the room reserved for one match per byte: every copy keeps its
  // rules, moves its spans by its shift and points past its own subtree.
  using Record = tolvo::peg::MatchRecord<Toy>;
  const std::vector<Record> earlier = {{2, 5, 13, Toy::outer}, {2, 3, 12, Toy::kw}, {3, 5, 13, Toy::top}};
  constexpr uint32_t kCopies = 20;
  ToyState s("abcdefgh");
  ASSERT_TRUE(s.normal_rule(Toy::c, [&] { return s.literal("a"); }));
  for (uint32_t k = 0; k < kCopies; ++k) s.append_records(earlier, 10, k % 2 == 0 ? 4 : -2);
  const auto records = s.take_records();
  ASSERT_EQ(records.size(), 1 + 3 * size_t{kCopies});
  EXPECT_EQ(records[0], (Record{0, 1, 1, Toy::c}));
  for (uint32_t k = 0; k < kCopies; ++k) {
    const uint32_t base = 1 + 3 * k;
    const uint32_t from = k % 2 == 0 ? 6 : 0;
    ASSERT_EQ(records[base], (Record{from, from + 3, base + 3, Toy::outer})) << k;
    ASSERT_EQ(records[base + 1], (Record{from, from + 1, base + 2, Toy::kw})) << k;
    ASSERT_EQ(records[base + 2], (Record{from + 1, from + 3, base + 3, Toy::top})) << k;
  }
}

TEST(PegMatches, MatchTreeWalksInnerMatchesWithoutRecursion) {
  ToyState s("ab\ncd");
  auto a = [&] { return s.normal_rule(Toy::a, [&] { return s.literal("ab\n"); }); };
  auto b = [&] { return s.normal_rule(Toy::b, [&] { return s.literal("c"); }); };
  ASSERT_TRUE(s.normal_rule(Toy::top, [&] {
    return s.sequence([&] { return a() && s.normal_rule(Toy::outer, b) && s.literal("d"); });
  }));
  auto tree = s.finish(true);
  ASSERT_TRUE(tree.has_value());
  auto top = tree->top_level();
  ASSERT_EQ(top.size(), 1u);
  auto inner = top.front().inner();
  ASSERT_EQ(inner.size(), 2u);
  std::vector<std::string> texts;
  for (auto m : inner) texts.emplace_back(m.text());
  EXPECT_EQ(texts, (std::vector<std::string>{"ab\n", "c"}));
  auto outer = *std::next(inner.begin());
  EXPECT_EQ(outer.rule(), Toy::outer);
  EXPECT_EQ(outer.line_col(), (vesk::LineCol{2, 1}));
  EXPECT_EQ(outer.inner().front().text(), "c");
}

TEST(PegAtoms, LiteralIgnoringAsciiCaseNeedsABoundaryAfterIt) {
  ToyState s("SCRipt");
  EXPECT_TRUE(s.literal_ignoring_ascii_case("script"));
  ToyState t("scripts\xC3\xA9");
  EXPECT_FALSE(t.literal_ignoring_ascii_case("scripts\xC3"));
  EXPECT_EQ(t.pos(), 0u);
  ToyState u("\xC3\xA9");  // non-ASCII bytes compare exactly
  EXPECT_FALSE(u.literal_ignoring_ascii_case("\xC3\x89"));
}

TEST(PegAtoms, CharacterClassesAndAnyStepWholeCharacters) {
  ToyState s("\xC3\xA9" "a\xE2\x82\xAC");
  EXPECT_TRUE(s.xid_start());
  EXPECT_EQ(s.pos(), 2u);
  EXPECT_TRUE(s.xid_start());
  EXPECT_FALSE(s.xid_start());
  EXPECT_TRUE(s.any());
  EXPECT_EQ(s.pos(), 6u);
  EXPECT_FALSE(s.any());
  ToyState dot("\xC2\xB7");  // U+00B7 may continue an identifier, not begin one
  EXPECT_FALSE(dot.xid_start());
  EXPECT_TRUE(dot.xid_continue());
  ToyState broken("\xE2\x82" "x");  // a cut-off sequence never swallows the ASCII after it
  EXPECT_TRUE(broken.any());
  EXPECT_EQ(broken.pos(), 2u);
}

TEST(PegAtoms, SkipToStopsAtTheFirstOfSeveralLiterals) {
  ToyState s("abc}}d\ne");
  s.skip_to({"\n", "}}"});
  EXPECT_EQ(s.pos(), 3u);
  s.skip_to({"zz"});
  EXPECT_EQ(s.pos(), 8u);
}

}  // namespace
