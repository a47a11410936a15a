// The catalog graph: fallback cycles, the whole-project checks, the choice
// of a definition among layers and the public outputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "project_fixture.h"
#include "test_support/small_stack.h"
#include "tolvo_i18n/compiler/catalog_graph.h"
#include "tolvo_i18n/compiler/fallback_graph.h"

namespace tolvo::i18n {
namespace {

using testing::Project;

// The locale named in the error is the one the walk meets again, which need not be where it
// started: de to fr to it to fr reports fr. The two-locale cycle reports de whichever way round it
// is declared, so the result does not depend on declaration order. In the row where en falls back
// to de and fr, it is reached twice by separate paths, which is not a cycle.
TEST(FallbackGraph, Cycles) {
  struct Row {
    std::vector<std::pair<std::string, std::vector<std::string>>> fallbacks;
    std::string outcome;
  };
  const std::string cycle = "I18N_FALLBACK_CYCLE fallback graph contains a cycle through ";
  const std::vector<Row> rows = {
      {{{"fr", {"fr"}}}, cycle + "fr"},
      {{{"fr", {"de"}}, {"de", {"fr"}}}, cycle + "de"},
      {{{"de", {"fr"}}, {"fr", {"de"}}}, cycle + "de"},
      {{{"de", {"fr"}}, {"fr", {"it"}}, {"it", {"fr"}}}, cycle + "fr"},
      {{{"en", {"de", "fr"}}, {"de", {"it"}}, {"fr", {"it"}}}, "ok"},
      {{{"en", {"de"}}, {"de", {"fr"}}}, "ok"},
      {{}, "ok"},
  };
  for (const Row& row : rows) {
    Project project;
    // All four locales are made active for each row, so the fallbacks name only active locales and
    // a cycle is the one fault a row can show.
    project.active({"de", "en", "fr", "it"});
    for (const auto& [locale, targets] : row.fallbacks) project.fallback(locale, targets);
    EXPECT_EQ(project.outcome(), row.outcome);
  }
}

// 256 KiB shared among 100,000 locales leaves under 3 bytes for each, so a walk that recursed once
// per locale would overflow the stack. The chain has to be followed with storage on the heap.
TEST(FallbackGraph, LongChainOnASmallStack) {
  tolvo_test::run_with_stack(256 * 1024, [] {
    FallbackMap chain;
    const int length = 100'000;
    // Links en-x-a1 to en-x-a2 and so on up to en-x-a100000. The last locale has no entry of its
    // own, so the map holds 99,999 entries and the chain ends without a cycle.
    for (int i = 1; i < length; ++i) chain["en-x-a" + std::to_string(i)] = {"en-x-a" + std::to_string(i + 1)};
    EXPECT_TRUE(check_fallback_graph(chain));
    // Closes the chain into one loop through all the locales. en-x-a1 is a prefix of the other
    // keys that begin with it and so the lowest in byte order; a walk started there comes back to
    // it.
    chain["en-x-a" + std::to_string(length)] = {"en-x-a1"};
    auto looped = check_fallback_graph(chain);
    ASSERT_FALSE(looped);
    EXPECT_EQ(looped.error().message, "fallback graph contains a cycle through en-x-a1");
    // Each locale is walked to completion once: the done set stops the
    // walks from later keys.
    LocaleViewSet visiting;
    LocaleViewSet done;
    // Removes the closing link, so the chain is free of cycles again before the single walk is
    // checked.
    chain.erase("en-x-a" + std::to_string(length));
    EXPECT_TRUE(check_fallback_cycles("en-x-a1", chain, visiting, done));
    // A walk that succeeds leaves nothing marked as in progress. The done set counts all 100,000
    // locales, including the last one, which is only ever a target and has no key in the map.
    EXPECT_TRUE(visiting.empty());
    EXPECT_EQ(done.size(), static_cast<size_t>(length));
  });
}

// Each row breaks one rule of the whole project, or shows a near miss that must pass. Where a
// catalog is given no layer or precedence, the expected messages show that base and 0 apply.
TEST(CatalogGraph, ProjectErrors) {
  struct Row {
    Project project;
    std::string outcome;
  };
  std::vector<Row> rows;
  // The name alone makes the duplicate: the second declaration has another source locale and is
  // still refused.
  rows.push_back({Project().package("p").package("p", "de"), "I18N_DUPLICATE_PACKAGE package p is declared more than once"});
  rows.push_back({Project().package("p", "en", {"m"}).package("q", "en", {"m"}),
                  "I18N_DUPLICATE_OWNER message m is exported by both p and q"});
  // Listing an id twice within one package is caught by the same check, which is why the message
  // names p on both sides.
  rows.push_back({Project().package("p", "en", {"m", "m"}), "I18N_DUPLICATE_OWNER message m is exported by both p and p"});
  // p gives no export list and so owns what its source catalog defines. That ownership clashes
  // with the explicit export of m by q.
  rows.push_back({Project().package("p").package("q", "en", {"m"}).catalog("p.ftl", "p", "en", "m = M\n"),
                  "I18N_DUPLICATE_OWNER message m is exported by both p and q"});
  // A second implicit package skips an owned id silently.
  rows.push_back({Project()
                      .package("p")
                      .package("q")
                      .catalog("p.ftl", "p", "en", "m = M\n")
                      .catalog("q.ftl", "q", "en", "m = N\n", "other"),
                  "ok"});
  // The package name is checked even though the catalog's text is empty and defines no message.
  rows.push_back({Project().catalog("x.ftl", "q", "en", ""), "I18N_UNKNOWN_PACKAGE catalog x.ftl names unknown package q"});
  rows.push_back({Project()
                      .package("p")
                      .package("q")
                      .catalog("a.ftl", "p", "en", "m = M\n")
                      .catalog("b.ftl", "q", "en", "\n\nm = N\n"),
                  "I18N_DUPLICATE_LAYER_OUTPUT message m is defined more than once in locale en, layer base, "
                  "precedence 0 @b.ftl:2-3 3:1"});
  // The check covers translations as well as the source locale, and identical text is no excuse. A
  // negative precedence is printed with its sign.
  rows.push_back({Project()
                      .package("p")
                      .catalog("a.ftl", "p", "de", "m = M\n", "base", -3)
                      .catalog("b.ftl", "p", "de", "m = M\n", "base", -3),
                  "I18N_DUPLICATE_LAYER_OUTPUT message m is defined more than once in locale de, layer base, "
                  "precedence -3 @b.ftl:0-1 1:1"});
  // The same id in the same layer passes here because the precedences differ, 1 against 0.
  rows.push_back({Project()
                      .package("p")
                      .package("q")
                      .catalog("a.ftl", "p", "en", "m = M\n", "base", 1)
                      .catalog("b.ftl", "q", "en", "m = N\n"),
                  "ok"});
  // An exported message needs a definition in the package's source locale; the German one does not
  // count.
  rows.push_back({Project().package("p", "en", {"m"}).catalog("a.ftl", "p", "de", "m = M\n"),
                  "I18N_OWNER_SOURCE_MISSING owner p does not define exported message m in source locale en"});
  for (const Row& row : rows) EXPECT_EQ(row.project.outcome(), row.outcome);
}

TEST(CatalogGraph, DuplicateLayerOutputPointsAtBothDefinitions) {
  // b.ftl is added first on purpose, so the result shows that the order of adding does not choose
  // which definition is called the previous one.
  auto built = Project()
                   .package("p")
                   .catalog("b.ftl", "p", "en", "x = \xc3\xa9\nm = N\n")
                   .catalog("a.ftl", "p", "en", "# c\nm = M\n")
                   .build();
  ASSERT_FALSE(built);
  const I18nError& error = built.error();
  // Catalog order sorts by path: a.ftl is the earlier definition.
  EXPECT_EQ(testing::describe(error),
            "I18N_DUPLICATE_LAYER_OUTPUT message m is defined more than once in locale en, layer base, "
            "precedence 0 @b.ftl:7-8 2:1");
  ASSERT_EQ(error.related.size(), 1u);
  EXPECT_EQ(error.related[0], (RelatedLocation{"previous definition is here", "a.ftl", 4, 5, 2, 1}));
  // The id appears in the message text only; the separate field stays unset for this error.
  EXPECT_FALSE(error.message_id);
}

TEST(CatalogGraph, ParamPlacement) {
  // The declaration line is 18 bytes with its line feed, which is where the expected 18-19 and 2:1
  // in the rows below come from. The second text differs only in the declared type.
  const std::string declared = "# @param {str} $x\nm = { $x }\n";
  const std::string other = "# @param {int} $x\nm = { $x }\n";
  struct Row {
    Project project;
    std::string outcome;
  };
  std::vector<Row> rows;
  // A translation may not declare parameters even when it repeats the source's declaration word
  // for word. The error points at the message and not at the comment.
  rows.push_back({Project().package("p").catalog("en.ftl", "p", "en", declared).catalog("de.ftl", "p", "de", declared),
                  "I18N_TRANSLATION_PARAM_DECLARATION only the defining owner's source message or an exact "
                  "source-locale override may declare @param values for m @de.ftl:18-19 2:1"});
  // Found after messages without a comment and one with a plain comment.
  rows.push_back({Project()
                      .package("p")
                      .catalog("en.ftl", "p", "en", "a = A\nb = B\n" + declared)
                      .catalog("de.ftl", "p", "de", "a = A\n# note\nb = B\n" + declared),
                  "I18N_TRANSLATION_PARAM_DECLARATION only the defining owner's source message or an exact "
                  "source-locale override may declare @param values for m @de.ftl:37-38 5:1"});
  // A lower layer in the source locale may declare parameters if they match those of the winning
  // layer, here the one with precedence 5.
  rows.push_back({Project()
                      .package("p")
                      .catalog("hi.ftl", "p", "en", declared, "base", 5)
                      .catalog("lo.ftl", "p", "en", declared, "base", 0)
                      .catalog("de.ftl", "p", "de", "m = { $x }\n"),
                  "ok"});
  // The same two layers with int against str: no longer an exact match, so the lower one is
  // refused.
  rows.push_back({Project()
                      .package("p")
                      .catalog("hi.ftl", "p", "en", declared, "base", 5)
                      .catalog("lo.ftl", "p", "en", other, "base", 0),
                  "I18N_TRANSLATION_PARAM_DECLARATION only the defining owner's source message or an exact "
                  "source-locale override may declare @param values for m @lo.ftl:18-19 2:1"});
  // An override without declarations passes; the owner source keeps them.
  rows.push_back({Project()
                      .package("p")
                      .catalog("hi.ftl", "p", "en", declared, "base", 5)
                      .catalog("lo.ftl", "p", "en", "m = { $x }\n", "base", 0),
                  "ok"});
  // Only a is exported, so m has no owner whose source could hold the declaration. The error
  // carries no position.
  rows.push_back({Project().package("p", "en", {"a"}).catalog("en.ftl", "p", "en", "a = A\n" + declared),
                  "I18N_UNKNOWN_PUBLIC_MESSAGE message m has no defining package"});
  // A fault in the declaration itself is placed on the comment: 2 to 18 covers the text from the
  // at sign to the end of the parameter name, leaving out the comment sign. It also carries the
  // message id, shown after the hash.
  rows.push_back({Project().package("p").catalog("en.ftl", "p", "en", "# @param {text} $x\nm = { $x }\n"),
                  "I18N_PARAM_TYPE_UNSUPPORTED unsupported @param type \"text\" @en.ftl:2-18 1:3 #m"});
  // The first fault in id order is reported, though the declarations are
  // read in source order: a fault of the declarations against one of their
  // placement, and two faults of declarations.
  rows.push_back({Project()
                      .package("p")
                      .catalog("en.ftl", "p", "en", "a = { $x }\nb = { $x }\n")
                      .catalog("de.ftl", "p", "de",
                               "# @param {nope} $x\nb = { $x }\n# @param {str} $x\na = { $x }\n"),
                  "I18N_TRANSLATION_PARAM_DECLARATION only the defining owner's source message or an exact "
                  "source-locale override may declare @param values for a @de.ftl:48-49 4:1"});
  // The mirror of the row above: b has the placement fault and a the bad type. The result is again
  // that of a, so neither kind of fault takes priority over the other. The span starts at 18 + 11
  // + 2 = 31, past the two lines of b and the comment sign.
  rows.push_back({Project()
                      .package("p")
                      .catalog("en.ftl", "p", "en", "a = { $x }\nb = { $x }\n")
                      .catalog("de.ftl", "p", "de",
                               "# @param {str} $x\nb = { $x }\n# @param {nope} $x\na = { $x }\n"),
                  "I18N_PARAM_TYPE_UNSUPPORTED unsupported @param type \"nope\" @de.ftl:31-47 3:3 #a"});
  // Both faults are unsupported types, and bogus is reported although text stands earlier in the
  // file, because a sorts before b.
  rows.push_back({Project().package("p").catalog("en.ftl", "p", "en",
                                                 "# @param {text} $x\nb = { $x }\n# @param {bogus} $y\na = { $y }\n"),
                  "I18N_PARAM_TYPE_UNSUPPORTED unsupported @param type \"bogus\" @en.ftl:32-49 3:3 #a"});
  // The owner source is the higher precedence, even where a declaration
  // sits on the lower one alone.
  rows.push_back({Project()
                      .package("p")
                      .catalog("hi.ftl", "p", "en", "m = { $x }\n", "base", 5)
                      .catalog("lo.ftl", "p", "en", declared, "base", 0),
                  "I18N_TRANSLATION_PARAM_DECLARATION only the defining owner's source message or an exact "
                  "source-locale override may declare @param values for m @lo.ftl:18-19 2:1"});
  for (const Row& row : rows) EXPECT_EQ(row.project.outcome(), row.outcome);
}

// Candidates are ranked by precedence, then layer name, then path, and each level is consulted
// only when the ones before it tie. If all three are equal, the later catalog wins.
TEST(CatalogGraph, SelectDefinition) {
  struct Candidate {
    std::string path;
    std::string layer;
    int32_t precedence;
  };
  struct Row {
    std::vector<Candidate> candidates;
    size_t winner;
  };
  // Precedence decides the first three rows, and compares as signed: 2 beats -1. Layer names
  // compare by byte, so b beats a, and a (0x61) beats B (0x42). With equal layers b.ftl beats
  // a.ftl in either position, and the last row, equal in everything, goes to the second candidate.
  const std::vector<Row> rows = {
      {{{"a.ftl", "base", 0}, {"b.ftl", "base", 10}}, 1},
      {{{"a.ftl", "base", 10}, {"b.ftl", "base", 0}}, 0},
      {{{"a.ftl", "base", -1}, {"b.ftl", "base", 2}}, 1},
      {{{"a.ftl", "b", 0}, {"b.ftl", "a", 0}}, 0},
      {{{"a.ftl", "a", 0}, {"b.ftl", "B", 0}}, 0},
      {{{"b.ftl", "x", 0}, {"a.ftl", "x", 0}}, 0},
      {{{"a.ftl", "x", 0}, {"b.ftl", "x", 0}}, 1},
      {{{"a.ftl", "x", 0}, {"a.ftl", "x", 0}}, 1},
  };
  for (const Row& row : rows) {
    std::vector<CheckedCatalog> catalogs;
    // Catalogs of another package, another locale and without the message
    // never win.
    for (const auto& [package, locale, id] :
         {std::tuple{"q", "en", "m"}, std::tuple{"p", "de", "m"}, std::tuple{"p", "en", "n"}}) {
      CheckedCatalog noise;
      noise.spec.path = "z.ftl";
      noise.spec.layer = "zz";
      // With the layer zz and the path z.ftl, this outranks every candidate on each level, so
      // these catalogs lose only if package, locale and id are checked before ranking.
      noise.spec.precedence = 100;
      noise.spec.package = package;
      noise.spec.locale = locale;
      auto parsed = std::make_shared<ParsedCatalog>();
      // A null message is enough, as the choice depends on the id being present and not on what
      // the message holds.
      parsed->messages.add(id, nullptr);
      noise.parsed = std::move(parsed);
      catalogs.push_back(std::move(noise));
    }
    for (const Candidate& candidate : row.candidates) {
      CheckedCatalog catalog;
      catalog.spec.path = candidate.path;
      catalog.spec.layer = candidate.layer;
      catalog.spec.precedence = candidate.precedence;
      catalog.spec.package = "p";
      catalog.spec.locale = "en";
      auto parsed = std::make_shared<ParsedCatalog>();
      parsed->messages.add("m", nullptr);
      catalog.parsed = std::move(parsed);
      catalogs.push_back(std::move(catalog));
    }
    // The result is an index into the whole list, and the three catalogs that must not win come
    // first: winner 1 is expected at 4.
    EXPECT_EQ(select_definition(catalogs, "m", "p", "en"), std::optional<size_t>(3 + row.winner));
    // No catalog defines x, and that gives an empty result rather than an error.
    EXPECT_EQ(select_definition(catalogs, "x", "p", "en"), std::nullopt);
  }
}

// Builds the project and returns the names of its outputs in the order the build gives them, which
// is part of what the callers compare.
std::vector<std::string> output_names(const Project& project) {
  auto built = project.build();
  EXPECT_TRUE(built) << testing::describe(built.error());
  std::vector<std::string> names;
  // The check above does not stop the function, so a failed build must not be read here; it yields
  // an empty list.
  if (built) {
    for (const OutputKey& key : built->outputs) names.push_back(output_name(key));
  }
  return names;
}

TEST(CatalogGraph, PublicOutputs) {
  using Names = std::vector<std::string>;
  // A message with attributes but no value gives no output under its own name. The attributes come
  // out sorted, alt before title, though written the other way round.
  EXPECT_EQ(output_names(Project().package("p").catalog("a.ftl", "p", "en", "m =\n    .title = T\n    .alt = A\n")),
            (Names{"m.alt", "m.title"}));
  // Outputs sort by message id first and attribute second. Sorting the joined names by byte would
  // put m-x before m.alt, since the hyphen (0x2d) is below the full stop (0x2e).
  EXPECT_EQ(output_names(Project().package("p").catalog("a.ftl", "p", "en", "m = M\n    .alt = A\nl = L\nm-x = X\n")),
            (Names{"l", "m", "m.alt", "m-x"}));
  // Two layers of the owner's source: each output once, an attribute of the
  // lower layer included; translations and unowned messages add nothing.
  EXPECT_EQ(output_names(Project()
                             .package("p", "en", {"m"})
                             .catalog("a.ftl", "p", "en", "m = M\n    .title = T\nfree = F\n", "base", 0)
                             .catalog("b.ftl", "p", "en", "m = N\n    .alt = A\n", "top", 1)
                             .catalog("c.ftl", "p", "de", "m = D\n    .extra = E\n")),
            (Names{"m", "m.alt", "m.title"}));
  auto built = Project().package("p", "en", {"m"}).catalog("a.ftl", "p", "en", "m = M\n").build();
  ASSERT_TRUE(built);
  // The result is a position in the graph's catalogs, and the only one here is 0. An id nobody
  // owns gives an error instead of a position.
  EXPECT_EQ(find_owner_source(built->graph, "m"), 0u);
  EXPECT_EQ(find_owner_source(built->graph, "x").error().message, "message x has no defining package");
}

}  // namespace
}  // namespace tolvo::i18n
