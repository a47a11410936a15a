// Link units built from the cache: key order, the cache lookup, and the
// range check of imported trees at the layout's edges.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tolvo_i18n/compiler/catalog_intake.h"
#include "tolvo_i18n/compiler/link_unit_build.h"

namespace tolvo::i18n {
namespace {

CatalogSpec spec(std::string package, std::string layer, int32_t precedence, std::string path) {
  CatalogSpec catalog;
  catalog.package = std::move(package);
  catalog.layer = std::move(layer);
  catalog.precedence = precedence;
  catalog.locale = "en";
  catalog.path = std::move(path);
  catalog.source = "m = M\n";
  return catalog;
}

TEST(LinkUnitBuild, SortsByKeyText) {
  std::vector<CatalogSpec> catalogs = {spec("b", "x", 0, "1"),  spec("a", "x", 9, "2"), spec("a", "x", 10, "3"),
                                       spec("a", "x", 0, "4"),  spec("a", "x", -1, "5"), spec("a", "w", 5, "6"),
                                       spec("a", "x", 0, "4")};
  catalogs.back().source = "second";
  sort_catalogs_by_key(catalogs);
  std::string order;
  for (const CatalogSpec& catalog : catalogs) order += catalog.path;
  // Layer before precedence; "-1" < "0" < "10" < "9" as text; equal keys
  // keep their order.
  EXPECT_EQ(order, "6544321");
  EXPECT_EQ(catalogs[2].source, "m = M\n");
  EXPECT_EQ(catalogs[3].source, "second");
}

TEST(LinkUnitBuild, CollectsFromTheCacheOnly) {
  CompilerState state;
  std::vector<CatalogSpec> catalogs;
  catalogs.push_back(spec("a", "x", 0, "a.ftl"));
  catalogs.push_back(spec("a", "x", 1, "b.ftl"));
  auto parsed = intake_authored_catalog(catalogs[0]);
  ASSERT_TRUE(parsed);
  state.catalogs.emplace(catalog_cache_key(catalogs[0]), std::make_shared<const ParsedCatalog>(*parsed));
  auto missing = collect_link_unit_catalogs(state, clone_catalog_specs(catalogs));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "I18N_LINK_UNIT_CACHE");
  EXPECT_EQ(missing.error().message, "checked catalog b.ftl was not retained");
  catalogs.pop_back();
  auto linked = collect_link_unit_catalogs(state, std::move(catalogs));
  ASSERT_TRUE(linked);
  ASSERT_EQ(linked->size(), 1u);
  EXPECT_EQ((*linked)[0].parsed, *parsed);
  EXPECT_EQ((*linked)[0].source_digest, parsed->digest);
  EXPECT_EQ((*linked)[0].diagnostic_layout, "     \n");
  // The text "M" ends at byte 5: inside a layout of 6 bytes, past one of 4.
  EXPECT_TRUE(check_link_catalog_slices((*linked)[0]));
  (*linked)[0].diagnostic_layout = "    ";
  EXPECT_EQ(check_link_catalog_slices((*linked)[0]).error().message,
            "invalid compiled link unit: catalog a.ftl has a source range outside its layout");
}

}  // namespace
}  // namespace tolvo::i18n
