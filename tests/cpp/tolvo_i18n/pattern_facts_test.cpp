// Pattern facts: the parser's pattern numbers and noted references against a
// walk of the tree, the memo's lookups with and without a catalog's table,
// and the `@param` declarations the graph keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

#include "project_fixture.h"
#include "test_support/file_text.h"
#include "test_support/required_inputs.h"
#include "tolvo_i18n/compiler/catalog_intake.h"
#include "tolvo_i18n/compiler/param_declarations.h"
#include "tolvo_i18n/compiler/parameter_interface.h"
#include "tolvo_i18n/compiler/pattern_facts.h"
#include "vesk_fluent/parser.h"

namespace tolvo::i18n {
namespace {

namespace fl = vesk::fluent;

// One pattern's facts as text: "vars:a,b terms:t refs:m,m.x".
std::string describe(const PatternFactTable& table, const PatternFactTable::Entry& entry) {
  std::string out = "vars:";
  for (uint32_t i = 0; i < entry.variable_count; ++i) out += (i ? "," : "") + std::string(table.names[entry.variables + i]);
  out += " terms:";
  for (uint32_t i = 0; i < entry.term_count; ++i) out += (i ? "," : "") + std::string(table.names[entry.terms + i]);
  out += " refs:";
  for (uint32_t i = 0; i < entry.reference_count; ++i) out += (i ? "," : "") + output_name(table.references[entry.references + i]);
  return out;
}

// The facts of one pattern found by a walk of its tree.
std::string walked(const fl::Pattern& pattern) {
  PatternFactTable table;
  std::vector<std::string_view> scratch;
  PatternFactTable::Entry& entry = table.patterns.emplace_back();
  add_pattern_facts(table, pattern, entry, scratch);
  return describe(table, entry);
}

// The value and attribute patterns of the messages and terms of `parse`,
// in source order.
std::vector<const fl::Pattern*> entry_patterns(const fl::ParseResult& parse) {
  std::vector<const fl::Pattern*> patterns;
  for (const fl::Entry& entry : parse.resource.entries) {
    if (const auto* message = std::get_if<fl::Message>(&entry.value)) {
      if (message->value) patterns.push_back(&*message->value);
      for (const fl::Attribute& attribute : message->attributes) patterns.push_back(&attribute.value);
    } else if (const auto* term = std::get_if<fl::Term>(&entry.value)) {
      patterns.push_back(&term->value);
      for (const fl::Attribute& attribute : term->attributes) patterns.push_back(&attribute.value);
    }
  }
  return patterns;
}

// Every value and attribute pattern of `source` is numbered densely in
// source order, and its facts in the parse's table are those of a walk of
// its tree. Returns the patterns' facts from the table.
std::vector<std::string> checked_facts(const std::string& source, const std::string& label) {
  const fl::ParseResult parse = fl::parse_resource(fl::source_slice_from_str(source), fl::kAuthoredNestingLimit, true);
  const auto table = build_pattern_facts(parse);
  const std::vector<const fl::Pattern*> patterns = entry_patterns(parse);
  EXPECT_EQ(table->patterns.size(), patterns.size()) << label;
  std::vector<std::string> facts;
  for (size_t n = 0; n < patterns.size(); ++n) {
    const fl::Pattern& pattern = *patterns[n];
    EXPECT_EQ(pattern.index, n) << label;
    const PatternFactTable::Entry* entry = table->find(pattern);
    if (entry == nullptr) {
      ADD_FAILURE() << label << ": pattern " << n << " is not in the table";
      continue;
    }
    facts.push_back(describe(*table, *entry));
    EXPECT_EQ(facts.back(), walked(pattern)) << label << ": pattern " << n;
  }
  return facts;
}

TEST(PatternFacts, ParserNotesWhatAWalkFinds) {
  using Facts = std::vector<std::string>;
  struct Case {
    const char* source;
    Facts facts;
  } cases[] = {
      {"a = plain\nb = { $x } and { $x } { $a }\n", {"vars: terms: refs:", "vars:a,x terms: refs:"}},
      // Selects: the selector, then each variant's value; nested
      // placeables; variant patterns are inside their entry's pattern.
      {"a = { $n ->\n    [one] { -t } { $z }\n   *[other] { { m.attr } }\n}\n",
       {"vars:n,z terms:t refs:m.attr"}},
      // Calls: positional arguments (named ones are literals), term
      // arguments, a term attribute as selector.
      {"a = { NUMBER($v, style: \"x\") } { -t(m, $w) }\n"
       "b = { -t.gender ->\n   *[x] { b2 }\n}\n",
       {"vars:v,w terms:t refs:m", "vars: terms:t refs:b2"}},
      // Values and attributes of messages and terms, each its own pattern.
      {"-t = { $q } T\n    .attr = { m }\nm =\n    .one = { $a }\n    .two = { -t }\n",
       {"vars:q terms: refs:", "vars: terms: refs:m", "vars:a terms: refs:", "vars: terms:t refs:"}},
      // Junk gives its numbers back: the entries around it are numbered as
      // if it were not there.
      {"a = { $x }\nb = { $y }\n    .c = { -oops\nd = { $z }\n    .e = { m }\n",
       {"vars:x terms: refs:", "vars:z terms: refs:", "vars: terms: refs:m"}},
      {"a = { $x }\nb = { $deep ->\n   *[x] { {{{{{{{{{{{{{{{{{ $q }}}}}}}}}}}}}}}}} }\n}\nc = { $y }\n",
       {"vars:x terms: refs:", "vars:y terms: refs:"}},
      // Variables among terms and message references: repeats dropped
      // and the rest sorted, in lists short and long; terms and references
      // keep their order and repeats.
      {"a = { $b } { -u } { $a } { $b } { m } { -t } { -u } { $a }\n"
       "b = { $j } { $i } { $h } { $g } { $f } { $e } { $d } { $c } { $b } { $a } { $j } { n.x } { $a }\n",
       {"vars:a,b terms:u,t,u refs:m", "vars:a,b,c,d,e,f,g,h,i,j terms: refs:n.x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(checked_facts(c.source, c.source), c.facts) << c.source;
}

TEST(PatternFacts, VariantPatternsAndCopiesAreNotInATable) {
  const std::string source = "a = { $n ->\n   *[x] { $m }\n}\nb = { $k }\n";
  const fl::ParseResult parse = fl::parse_resource(fl::source_slice_from_str(source), fl::kAuthoredNestingLimit, true);
  const auto table = build_pattern_facts(parse);
  const fl::Message& message = std::get<fl::Message>(parse.resource.entries[0].value);
  const auto& select = std::get<fl::SelectExpression>(
      std::get<fl::Placeable>(message.value->elements[0].value).expression->value);
  EXPECT_EQ(select.variants[0].value.index, fl::kUnnumberedPattern);
  EXPECT_EQ(table->find(select.variants[0].value), nullptr);
  // A tree built elsewhere, though equal, has no numbers.
  fl::Pattern built;
  built.elements = message.value->elements;
  EXPECT_EQ(built, *message.value);
  EXPECT_EQ(table->find(built), nullptr);
  // A parse not asked to note references numbers its patterns all the same.
  const fl::ParseResult plain = fl::parse_resource(fl::source_slice_from_str(source));
  EXPECT_TRUE(plain.pattern_references.empty());
  EXPECT_TRUE(plain.pattern_reference_ends.empty());
  EXPECT_EQ(std::get<fl::Message>(plain.resource.entries[1].value).value->index, 1u);
  EXPECT_TRUE(build_pattern_facts(plain)->patterns.empty());
}

#ifdef TOLVO_FLUENT_CORPUS
// Every value and attribute pattern of the language packs.
TEST(PatternFacts, LanguagePacksNoteWhatAWalkFinds) {
  namespace fs = std::filesystem;
  const fs::path corpus = TOLVO_FLUENT_CORPUS;
  if (!fs::is_directory(corpus)) TOLVO_SKIP_MISSING_TEST_INPUT("no Fluent corpus at " + corpus.string());
  size_t files = 0;
  size_t references = 0;
  for (const auto& file : fs::recursive_directory_iterator(corpus)) {
    if (file.path().extension() != ".ftl") continue;
    for (const std::string& facts : checked_facts(tolvo::test_support::read_file(file.path()), file.path().string()))
      references += facts.size() > std::string("vars: terms: refs:").size();
    ++files;
  }
  EXPECT_GT(files, 800u);
  EXPECT_GT(references, 1000u);
}
#endif

// The memo reads a catalog's table, and walks the patterns of a catalog
// without one (as a link unit's tree has none): the same facts either way,
// each pattern with one place in the store.
TEST(PatternFacts, MemoReadsTablesAndWalksTreesWithout) {
  const std::string source = "-t = T { m }\nm = { $b } { $a } { -t }\n    .x = { $c }\n";
  CatalogSpec spec;
  spec.path = "main.ftl";
  spec.source = source;
  auto intake = intake_authored_catalog(spec);
  ASSERT_TRUE(intake);
  ASSERT_NE(intake->pattern_facts, nullptr);
  ParsedCatalog bare = *intake;
  bare.pattern_facts = nullptr;
  CatalogGraph graph;
  graph.catalogs.push_back(CheckedCatalog{spec, std::make_shared<const ParsedCatalog>(std::move(*intake))});
  graph.catalogs.push_back(CheckedCatalog{spec, std::make_shared<const ParsedCatalog>(std::move(bare))});

  const auto facts_text = [](const PatternFacts& facts) {
    std::string out;
    for (size_t i = 0; i < facts.variable_count; ++i) out += "$" + std::string(facts.variables[i]) + " ";
    for (size_t i = 0; i < facts.term_count; ++i) out += "-" + std::string(facts.terms[i]) + " ";
    for (size_t i = 0; i < facts.reference_count; ++i) out += output_name(facts.references[i]) + " ";
    return out;
  };
  InterfaceMemo memo;
  std::vector<std::string> seen[2];
  for (size_t round = 0; round < 2; ++round) {
    for (size_t catalog = 0; catalog < 2; ++catalog) {
      const ParsedCatalog& parsed = *graph.catalogs[catalog].parsed;
      const fl::Message& message = *parsed.find_message("m");
      const fl::Pattern* patterns[] = {&parsed.terms.at("t")->value, &*message.value, &message.attributes[0].value};
      for (size_t i = 0; i < 3; ++i) {
        const PatternFacts& facts = memo.pattern_facts(graph, catalog, *patterns[i]);
        const std::string text = facts_text(facts) + "#" + std::to_string(facts.index);
        if (round == 0) {
          seen[catalog].push_back(text);
        } else {
          EXPECT_EQ(text, seen[catalog][i]);  // asked again: the same place
        }
      }
    }
  }
  const std::vector<std::string> expected = {"m #0", "$a $b -t #1", "$c #2"};
  EXPECT_EQ(seen[0], expected);
  EXPECT_EQ(seen[1], (std::vector<std::string>{"m #3", "$a $b -t #4", "$c #5"}));
  EXPECT_EQ(memo.pattern_store.size(), 6u);
}

// The memo's store of facts keeps each item where it was put, across the
// blocks it grows by, and finds it by its place.
TEST(PatternFacts, StoreKeepsItemsInPlaceAcrossBlocks) {
  std::pmr::monotonic_buffer_resource arena;
  BlockList<PatternFacts> store(&arena);
  std::vector<const PatternFacts*> placed;
  for (uint32_t i = 0; i < 1000; ++i) {
    PatternFacts facts;
    facts.index = i;
    facts.variable_count = 3 * i;
    placed.push_back(&store.push_back(facts));
  }
  ASSERT_EQ(store.size(), 1000u);
  for (uint32_t i = 0; i < 1000; ++i) {
    EXPECT_EQ(&store[i], placed[i]) << i;
    EXPECT_EQ(store[i].index, i);
    EXPECT_EQ(store[i].variable_count, 3 * i);
  }
}

// The declarations the graph keeps are those a parse of each message's
// comment gives, for every message of every catalog.
TEST(PatternFacts, GraphKeepsEachMessagesDeclarations) {
  auto built = testing::Project()
                   .package("p")
                   .catalog("a.ftl", "p", "en",
                            "# @param {int} $n - count\n# @param {str} $who\nm = { $n } { $who }\n"
                            "k = plain\n# just a note\nj =\n    .attr = { $x }\n")
                   .catalog("b.ftl", "p", "en",
                            "# @param {int} $n - count\n# @param {str} $who\nm = { $n } { $who }\n", "over", 1)
                   .catalog("de.ftl", "p", "de", "m = { $n } { $who }\nk = schlicht\n")
                   .build();
  ASSERT_TRUE(built) << testing::describe(built.error());
  const CatalogGraph& graph = built->graph;
  size_t declaring = 0;
  for (size_t index = 0; index < graph.catalogs.size(); ++index) {
    for (const auto& [id, message] : graph.catalogs[index].parsed->messages) {
      ParamDeclarations room;
      auto kept = graph.param_declarations(index, *message, room);
      ASSERT_TRUE(kept);
      EXPECT_NE(*kept, &room) << id;  // found, not parsed again
      auto parsed = parse_param_declarations(*message, graph.catalogs[index].spec);
      ASSERT_TRUE(parsed);
      EXPECT_EQ(**kept, *parsed) << graph.catalogs[index].spec.path << " " << id;
      declaring += !parsed->empty();
    }
  }
  EXPECT_EQ(declaring, 2u);
}

}  // namespace
}  // namespace tolvo::i18n
