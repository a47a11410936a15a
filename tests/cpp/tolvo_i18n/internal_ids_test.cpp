// Internal ids of compiled messages and terms, and profile names.
#include <gtest/gtest.h>

#include <string>

#include "tolvo_i18n/compiler/internal_ids.h"
#include "vesk_sha256/sha256.h"

namespace tolvo::i18n {
namespace {

CatalogSpec main_catalog() {
  CatalogSpec catalog;
  catalog.path = "main.ftl";
  catalog.package = "pkg";
  catalog.layer = "base";
  return catalog;
}

TEST(InternalIds, KnownValues) {
  const CatalogSpec catalog = main_catalog();
  EXPECT_EQ(output_internal_id("en", {"hello", std::nullopt}, catalog), "tolvo-fb126f7f500f67d3753f");
  EXPECT_EQ(output_internal_id("en", {"m", "title"}, catalog), "tolvo-842a6611348f2668d6ef");
  EXPECT_EQ(private_term_internal_id("en", "brand", catalog), "tolvo-term-19e3d3aa2dae9a8273dc");
  // The joined bytes, with their NUL separators, are what is digested.
  EXPECT_EQ(output_internal_id("de", {"a", std::nullopt}, catalog),
            "tolvo-" + vesk::sha256_hex(std::string("v1\0de\0a\0pkg\0base\0main.ftl", 25)).substr(0, 20));
  // Every input enters the id.
  CatalogSpec other = catalog;
  other.layer = "top";
  EXPECT_NE(output_internal_id("en", {"hello", std::nullopt}, other), "tolvo-fb126f7f500f67d3753f");
}

TEST(InternalIds, ProfileNames) {
  for (const char* name : {"", "compact", "A-b_9"}) EXPECT_TRUE(is_profile_name(name)) << name;
  for (const char* name : {"a b", "a.b", "caf\xc3\xa9", "x/y"}) EXPECT_FALSE(is_profile_name(name)) << name;
}

}  // namespace
}  // namespace tolvo::i18n
