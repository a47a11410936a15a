// Definition sites: the index of a list of catalogs against a lookup in
// each catalog of the list, and the graph's answer for short and long lists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tolvo_i18n/compiler/catalog_graph.h"
#include "tolvo_i18n/compiler/catalog_intake.h"
#include "tolvo_i18n/compiler/definition_sites.h"

namespace tolvo::i18n {
namespace {

// Catalog i defines m{j} for every j that i is a multiple of, and "all";
// the lists skip some catalogs and do not follow the catalogs' order.
TEST(DefinitionSites, AnswersAsTheLookupInEachCatalogDoes) {
  CatalogGraph graph;
  for (int i = 1; i <= 20; ++i) {
    CatalogSpec spec;
    spec.path = "c" + std::to_string(i) + ".ftl";
    spec.source = "all = x\n";
    for (int j = 1; j <= 20; ++j) {
      if (j % i == 0) spec.source += "m" + std::to_string(j) + " = x\n";
    }
    auto intake = intake_authored_catalog(spec);
    ASSERT_TRUE(intake);
    graph.catalogs.push_back(CheckedCatalog{spec, std::make_shared<const ParsedCatalog>(std::move(*intake))});
  }
  std::vector<std::string> ids{"all", "none", "m", ""};
  for (int j = 1; j <= 21; ++j) ids.push_back("m" + std::to_string(j));
  const std::vector<std::vector<size_t>> lists{
      {}, {3}, {0, 1, 2, 3}, {19, 4, 0, 7, 1, 11, 2, 9, 5, 13, 3, 17}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}};
  for (size_t n = 0; n < lists.size(); ++n) {
    const std::vector<size_t>& list = lists[n];
    const DefinitionSites sites(graph.catalogs, list);
    size_t defined = 0;
    for (const std::string& id : ids) {
      const std::vector<size_t> scanned = scan_definition_sites(graph.catalogs, list, id);
      const auto found = sites.find(id);
      EXPECT_EQ(std::vector<size_t>(found.begin(), found.end()), scanned) << n << " " << id;
      std::vector<size_t> visited;
      graph.for_each_definition(list, id, [&](size_t index) { visited.push_back(index); });
      EXPECT_EQ(visited, scanned) << n << " " << id;
      defined += scanned.size();
    }
    // Every catalog of a list defines "all" and m20's divisors' ids.
    EXPECT_GE(defined, 2 * list.size()) << n;
  }
}

// Lists of catalogs of thousands of messages, short ids and ids longer than
// a word sharing their first eight bytes: every id's catalogs are found in
// list order, and ids defined nowhere are not.
TEST(DefinitionSites, ManyIdsAnswerAsTheLookupInEachCatalogDoes) {
  CatalogGraph graph;
  for (int i = 0; i < 6; ++i) {
    CatalogSpec spec;
    spec.path = "big" + std::to_string(i) + ".ftl";
    for (int j = 0; j < 3000; ++j) {
      if (j % (i + 1) == 0) spec.source += "m" + std::to_string(j) + " = x\n";
      if (j % (i + 2) == 0) spec.source += "message-" + std::to_string(j) + " = x\n";
    }
    auto intake = intake_authored_catalog(spec);
    ASSERT_TRUE(intake);
    graph.catalogs.push_back(CheckedCatalog{spec, std::make_shared<const ParsedCatalog>(std::move(*intake))});
  }
  const std::vector<size_t> list{5, 2, 0, 4, 1, 3};
  const DefinitionSites sites(graph.catalogs, list);
  size_t defined = 0;
  for (int j = 0; j < 3100; ++j) {
    for (const std::string& id : {"m" + std::to_string(j), "message-" + std::to_string(j), "n" + std::to_string(j)}) {
      const std::vector<size_t> scanned = scan_definition_sites(graph.catalogs, list, id);
      const auto found = sites.find(id);
      ASSERT_EQ(std::vector<size_t>(found.begin(), found.end()), scanned) << id;
      defined += scanned.size();
    }
  }
  EXPECT_GT(defined, 10000u);
}

}  // namespace
}  // namespace tolvo::i18n
