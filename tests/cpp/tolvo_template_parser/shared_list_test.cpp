// Shared lists: value semantics over shared storage, joined parts, exclusions
// of names, and release and reading at any nesting depth.
#include "tolvo_template_parser/shared_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test_support/small_stack.h"
#include "tolvo_template_parser/ast.h"
#include "tolvo_template_parser/node_assembly.h"
#include "vesk_unicode/nfkc.h"

namespace {

using namespace tolvo::template_parser;

Token tok(std::string content, uint64_t start = 0) {
  const uint64_t end = start + content.size();
  return Token{std::move(content), start, end, {1, start + 1}};
}

std::string contents(const SharedList<Token>& tokens) {
  std::string out;
  for (const Token& token : tokens) out += (out.empty() ? "" : " ") + token.content;
  return out;
}

SharedList<Token> tokens(std::initializer_list<const char*> names) {
  std::vector<Token> out;
  for (const char* name : names) out.push_back(tok(name));
  return out;
}

BlockRef<const NameSet> names(std::initializer_list<const char*> list) {
  std::vector<Token> introduced;
  for (const char* name : list) introduced.push_back(tok(name));
  return introduced_names(introduced);
}

// One bit per distinct name (in NFKC form), given out as names are met, and
// folds of token lists with those bits.
class NameBits {
 public:
  uint64_t of(std::string_view name) {
    const std::string normal = vesk::to_nfkc(name);
    auto found = std::ranges::find(names_, normal);
    if (found == names_.end()) found = names_.insert(names_.end(), normal);
    return uint64_t{1} << (found - names_.begin());
  }
  uint64_t of(const NameSet& set) {
    uint64_t out = 0;
    for (const std::string& name : set.names) out |= of(name);
    return out;
  }
  // The bits of the names `list` yields, read by walking it.
  uint64_t walked(const SharedList<Token>& list) {
    uint64_t out = 0;
    for (const Token& token : list) out |= of(token.content);
    return out;
  }
  // The fold of `list` under `generation`, which stands for this object's
  // bits; `items_read` counts the items it reads.
  uint64_t fold(const SharedList<Token>& list, uint64_t generation) {
    return list.fold_names(
        generation,
        [&](const Token& token) {
          ++items_read;
          return of(token.content);
        },
        [&](const NameSet& set) { return of(set); });
  }
  int items_read = 0;

 private:
  std::vector<std::string> names_;
};

TEST(SharedList, CopiesShareUntilOneIsWritten) {
  SharedList<int> a{1, 2, 3};
  SharedList<int> b = a;
  EXPECT_EQ(a.block(), b.block());
  b[1] = 20;  // a write at a position takes a copy of its own
  EXPECT_NE(a.block(), b.block());
  EXPECT_EQ(a, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(b, (std::vector<int>{1, 20, 3}));

  // Appending to a shared list keeps the old items where they are.
  SharedList<int> c = a;
  c.push_back(4);
  EXPECT_EQ(a, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(c, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_FALSE(c.is_flat());
  c.pop_back();
  EXPECT_TRUE(c.is_flat());
  EXPECT_EQ(c, a);

  SharedList<int> d = a;
  d.clear();
  EXPECT_TRUE(d.empty());
  EXPECT_EQ(a.size(), 3u);
}

TEST(SharedList, JoinedPartsReadInOrderAndCompareByItems) {
  SharedList<int> inner{2, 3};
  SharedList<int> list;
  list.append(inner);
  EXPECT_EQ(list.block(), inner.block());  // a list made of one part is that part
  list.push_back(4);
  list.append(SharedList<int>{});
  list.append(SharedList<int>{5});
  list.push_back(6);
  SharedList<int> outer{1};
  outer.append(list);
  outer.append(list);
  EXPECT_EQ(outer, (std::vector<int>{1, 2, 3, 4, 5, 6, 2, 3, 4, 5, 6}));
  EXPECT_EQ(outer.size(), 11u);
  const SharedList<int>& read = outer;  // reading never copies
  EXPECT_EQ(read[7], 3);
  EXPECT_EQ(read.back(), 6);
  EXPECT_EQ(outer, SharedList<int>(outer.to_vector()));
  EXPECT_NE(outer, SharedList<int>({1, 2, 3}));
  EXPECT_EQ(inner, (std::vector<int>{2, 3}));

  SharedList<int> self{7};
  self.append(self);
  self.append(self);
  EXPECT_EQ(self, (std::vector<int>{7, 7, 7, 7}));

  // Every item reports a block that holds it.
  std::vector<const SharedBlock*> owners;
  for (auto it = outer.begin(); it != outer.end(); ++it) owners.push_back(it.owner());
  EXPECT_EQ(owners[0], outer.block());
  EXPECT_EQ(owners[1], inner.block());
}

TEST(SharedList, ExclusionsLeaveOutNamesByTheirNfkcForm) {
  struct Case {
    const char* what;
    SharedList<Token> list;
    const char* expected;
  } cases[] = {
      {"one part", [] {
         SharedList<Token> l;
         l.append_excluding(tokens({"a", "b", "a", "c"}), names({"a"}));
         return l;
       }(), "b c"},
      {"compatibility forms", [] {
         SharedList<Token> l;
         l.append_excluding(tokens({"\xEF\xAC\x81x", "fix", "y"}), names({"fix"}));
         return l;
       }(), "y"},
      {"nested exclusions, and names seen again after them", [] {
         SharedList<Token> inner;
         inner.append_excluding(tokens({"a", "b", "c"}), names({"b"}));
         inner.push_back(tok("b"));
         SharedList<Token> l;
         l.append_excluding(inner, names({"a"}));
         l.append(tokens({"a", "b"}));
         return l;
       }(), "c b a b"},
      {"the same name left out twice over", [] {
         SharedList<Token> inner;
         inner.append_excluding(tokens({"x", "y"}), names({"x"}));
         SharedList<Token> l;
         l.append_excluding(inner, names({"x", "x"}));
         l.append(tokens({"x"}));
         return l;
       }(), "y x"},
      {"nothing left", [] {
         SharedList<Token> l;
         l.append_excluding(tokens({"a", "a"}), names({"a"}));
         return l;
       }(), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(contents(c.list), c.expected) << c.what;
    size_t count = 0;
    for (const char* p = c.expected; *p != '\0'; ++p) count += *p == ' ';
    const size_t expected_size = *c.expected == '\0' ? 0 : count + 1;
    EXPECT_EQ(c.list.size(), expected_size) << c.what;
    EXPECT_EQ(c.list.empty(), expected_size == 0) << c.what;
    EXPECT_EQ(c.list, SharedList<Token>(c.list.to_vector())) << c.what;
    NameBits bits;
    EXPECT_EQ(bits.fold(c.list, new_fold_generation()), bits.walked(c.list)) << c.what;
  }
}

// Levels that each leave out names of their own, many of them in force at
// once and some repeated, read against a plain reading of the same levels.
TEST(SharedList, ManyNamesInForceAtOnceAreLeftOutAndLetGoInTurn) {
  constexpr int kLevels = 60;
  const auto name = [](int i) { return "n" + std::to_string(i); };
  // Level i leaves out n_i and n_(i / 3) from the level below, then reads n_i
  // and n_(i / 2) of its own; the innermost level reads every name.
  std::vector<Token> all;
  for (int i = 0; i < kLevels; ++i) all.push_back(tok(name(i)));
  SharedList<Token> list(all);
  for (int i = 0; i < kLevels; ++i) {
    std::vector<Token> left_out{tok(name(i)), tok(name(i / 3))};
    SharedList<Token> next;
    next.append_excluding(list, introduced_names(left_out));
    next.push_back(tok(name(i)));
    next.push_back(tok(name(i / 2)));
    list = std::move(next);
  }
  // The same reading with the names in force counted by hand.
  std::vector<int> in_force(kLevels, 0);
  std::string expected;
  const auto read = [&](int i) {
    if (in_force[i] == 0) expected += (expected.empty() ? "" : " ") + name(i);
  };
  for (int level = kLevels - 1; level >= 0; --level) {
    ++in_force[level];
    ++in_force[level / 3];
  }
  for (int i = 0; i < kLevels; ++i) read(i);
  for (int level = 0; level < kLevels; ++level) {
    --in_force[level];
    --in_force[level / 3];
    read(level);
    read(level / 2);
  }
  EXPECT_EQ(contents(list), expected);
  EXPECT_EQ(list.size(), static_cast<size_t>(std::count(expected.begin(), expected.end(), ' ') + 1));
  NameBits bits;
  EXPECT_EQ(bits.fold(list, new_fold_generation()), bits.walked(list));
}

TEST(SharedList, FoldsReadOnlyTheBlocksNotFoldedUnderTheirGeneration) {
  NameBits bits;
  const uint64_t generation = new_fold_generation();
  SharedList<Token> node;
  node.append_excluding(tokens({"a", "x"}), names({"x"}));
  node.push_back(tok("b"));
  const uint64_t a = bits.of("a");
  const uint64_t b = bits.of("b");
  const uint64_t c = bits.of("c");
  EXPECT_EQ(bits.fold(node, generation), a | b);
  EXPECT_EQ(bits.items_read, 3);

  // A list joined from a folded one reads its own items only, and leaves
  // out of the kept bits what its exclusions name.
  SharedList<Token> outer;
  outer.append_excluding(node, names({"a"}));
  outer.append(node);
  outer.push_back(tok("c"));
  bits.items_read = 0;
  EXPECT_EQ(bits.fold(outer, generation), a | b | c);
  EXPECT_EQ(bits.items_read, 1);
  SharedList<Token> without_a;
  without_a.append_excluding(node, names({"a"}));
  without_a.push_back(tok("c"));
  EXPECT_EQ(bits.fold(without_a, generation), b | c);

  // Another generation reads every block again.
  NameBits other;
  EXPECT_EQ(other.fold(outer, new_fold_generation()), other.walked(outer));
  EXPECT_EQ(other.items_read, 4);

  // A list written in place by its one holder is read again.
  SharedList<Token> own = tokens({"a"});
  EXPECT_EQ(bits.fold(own, generation), a);
  own.push_back(tok("b"));
  EXPECT_EQ(bits.fold(own, generation), a | b);
  own[0] = tok("c");
  EXPECT_EQ(bits.fold(own, generation), c | b);
  own.pop_back();
  EXPECT_EQ(bits.fold(own, generation), c);
  // A list joined into a block it alone holds.
  SharedList<Token> joined;
  joined.append_excluding(tokens({"a"}), names({"b"}));
  EXPECT_EQ(bits.fold(joined, generation), a);
  joined.append(tokens({"b"}));
  EXPECT_EQ(bits.fold(joined, generation), a | b);
}

// The names in force, against counts kept by hand: sets sharing names are
// added and removed, in nested order as a walk does and in any order.
TEST(SharedList, ExcludedNamesFollowTheSetsInForce) {
  std::mt19937 random(7);
  constexpr int kNames = 60;
  const auto name = [](int i) { return "n" + std::to_string(i); };
  std::vector<BlockRef<const NameSet>> open;
  std::vector<BlockRef<const NameSet>> made;  // the walked list keeps its sets alive: so does the test
  std::vector<int> counts(kNames, 0);
  ExcludedNames excluded;
  for (int step = 0; step < 3000; ++step) {
    if (open.empty() || (open.size() < 40 && random() % 3 != 0)) {
      std::vector<Token> members;
      for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) members.push_back(tok(name(random() % kNames)));
      open.push_back(introduced_names(members));
      made.push_back(open.back());
      excluded.add(*open.back());
      for (const std::string& member : open.back()->names) ++counts[std::stoi(member.substr(1))];
    } else {
      const size_t at = step < 1500 ? open.size() - 1 : random() % open.size();
      excluded.remove(*open[at]);
      for (const std::string& member : open[at]->names) --counts[std::stoi(member.substr(1))];
      open.erase(open.begin() + static_cast<std::ptrdiff_t>(at));
    }
    for (int i = 0; i < kNames; ++i) ASSERT_EQ(excluded.contains(name(i)), counts[i] > 0) << step << " " << i;
    ASSERT_EQ(excluded.empty(), open.empty()) << step;
  }
}

// Every level joins the list below it: releasing or reading a chain of 200,000
// lists must not take C stack in proportion.
TEST(SharedList, DeepChainsAreReadAndReleasedOnASmallStack) {
  tolvo_test::run_with_stack(256 * 1024, [] {
    constexpr int kDepth = 200000;
    SharedList<Token> chain = tokens({"x"});
    for (int i = 0; i < kDepth; ++i) {
      SharedList<Token> next;
      next.append_excluding(chain, i % 2 == 0 ? names({"y"}) : BlockRef<const NameSet>());
      next.push_back(tok("y"));
      chain = std::move(next);
    }
    // Each level that leaves out "y" keeps only x below it; the last two
    // levels add their own "y".
    EXPECT_EQ(chain.size(), 3u);
    EXPECT_EQ(contents(chain), "x y y");
    NameBits bits;
    EXPECT_EQ(bits.fold(chain, new_fold_generation()), bits.of("x") | bits.of("y"));
    SharedList<Token> copy = chain;
    copy.push_back(tok("z"));
    EXPECT_NE(copy, chain);
  });
}

TEST(SharedList, RewritingSharedItemsVisitsEveryBlockOfManyParts) {
  // A list joined from more parts than a walk keeps at hand, one of them
  // itself joined and one joined twice: every block is offered once per
  // place it is joined at, and each item is rewritten once per block visit.
  SharedList<Token> nested;
  nested.push_back(tok("n0", 0));
  nested.append(tokens({"n1"}));
  SharedList<Token> twice = tokens({"t"});
  SharedList<Token> whole;
  whole.push_back(tok("w", 0));
  std::vector<std::string> expected = {"w"};
  for (int i = 0; i < 40; ++i) {
    const std::string name = "p" + std::to_string(i);
    whole.append(tokens({name.c_str()}));
    expected.push_back(name);
    if (i == 7) {
      whole.append(nested);
      expected.insert(expected.end(), {"n0", "n1"});
    }
    if (i == 3 || i == 30) {
      whole.append(twice);
      expected.push_back("t");
    }
  }
  std::vector<const SharedBlock*> offered;
  std::vector<const SharedBlock*> visited;
  std::vector<std::string> rewritten;
  whole.rewrite_shared_items(
      [&](const SharedBlock* block) {
        offered.push_back(block);
        if (std::ranges::find(visited, block) != visited.end()) return false;
        visited.push_back(block);
        return true;
      },
      [&](Token& token) {
        token.start_index += 100;
        rewritten.push_back(token.content.str());
      });
  // 1 whole + 40 parts + nested with its part + twice offered twice.
  EXPECT_EQ(offered.size(), 45u);
  EXPECT_EQ(visited.size(), 44u);
  std::ranges::sort(rewritten);
  std::vector<std::string> distinct = expected;
  std::ranges::sort(distinct);
  distinct.erase(std::ranges::unique(distinct).begin(), distinct.end());
  EXPECT_EQ(rewritten, distinct);
  for (const Token& token : whole) EXPECT_EQ(token.start_index, 100u) << token.content;
  EXPECT_EQ(contents(whole), [&] {
    std::string out;
    for (const std::string& name : expected) out += (out.empty() ? "" : " ") + name;
    return out;
  }());
}

}  // namespace
