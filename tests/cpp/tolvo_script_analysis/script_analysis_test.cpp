// The script analyses in C++: the failure value for texts past the offset
// limit (lowered here instead of building a 4 GiB string), the wrappers, and
// the records' order.
#include <gtest/gtest.h>

#include <string>

#include "test_support/small_stack.h"
#include "tolvo_script_analysis/browser_source.h"
#include "tolvo_script_analysis/component_script.h"

namespace tolvo::script_analysis {
namespace {

TEST(ScriptAnalysis, WrappersAndModes) {
  EXPECT_EQ(browser_source_mode("expression"), BrowserSourceMode::Expression);
  EXPECT_EQ(browser_source_mode("statement"), BrowserSourceMode::Statement);
  EXPECT_EQ(browser_source_mode("Statement"), std::nullopt);
  EXPECT_EQ(browser_source_mode(" statement"), std::nullopt);
  EXPECT_EQ(browser_source_prefix(BrowserSourceMode::Expression).size(), 57u);
  EXPECT_EQ(browser_source_suffix(BrowserSourceMode::Expression), "\n); }");
  EXPECT_EQ(browser_source_prefix(BrowserSourceMode::Statement).size(), 48u);
  EXPECT_EQ(browser_source_suffix(BrowserSourceMode::Statement), "\n}");
}

TEST(ScriptAnalysis, TextsPastTheOffsetLimitGiveTheFailureValue) {
  vesk::JsParseOptions options;
  // "a + b" wrapped for an expression is 57 + 5 + 5 = 67 bytes.
  options.max_source_bytes = 66;
  const BrowserSourceAnalysis refused = analyze_browser_source("a + b", BrowserSourceMode::Expression, options);
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.free_identifiers.empty());
  options.max_source_bytes = 67;
  const BrowserSourceAnalysis accepted = analyze_browser_source("a + b", BrowserSourceMode::Expression, options);
  EXPECT_TRUE(accepted.ok);
  EXPECT_EQ(accepted.free_identifiers.size(), 2u);

  const std::string script = "$component(({ scope }) => { scope.a = b })";
  options.max_source_bytes = script.size() - 1;
  const ComponentScriptAnalysis failed = analyze_component_script(script, options);
  EXPECT_FALSE(failed.ok);
  EXPECT_TRUE(failed.free_identifiers.empty() && failed.source_facts.empty() && failed.scope_writes.empty());
  options.max_source_bytes = script.size();
  const ComponentScriptAnalysis analysed = analyze_component_script(script, options);
  EXPECT_TRUE(analysed.ok);
  EXPECT_EQ(analysed.scope_writes, (std::vector<ScopeWrite>{{"a", 34, 35, 38, 39}}));
  EXPECT_EQ(analysed.free_identifiers, (std::vector<FreeIdentifier>{{"b", 38, 39}}));
}

TEST(ScriptAnalysis, RecordsAreSortedAndDistinct) {
  // Two components writing the same property: sorted by position; a name
  // read in both components once each; facts in the order of their bindings.
  const std::string script =
      "$component(({ scope: z }) => { z.b = x; z.a = x });\n$component(({ scope: y }) => { y.c = x })";
  const ComponentScriptAnalysis analysis = analyze_component_script(script);
  ASSERT_TRUE(analysis.ok);
  ASSERT_EQ(analysis.scope_writes.size(), 3u);
  EXPECT_EQ(analysis.scope_writes[0].name, "b");
  EXPECT_EQ(analysis.scope_writes[1].name, "a");
  EXPECT_EQ(analysis.scope_writes[2].name, "c");
  ASSERT_EQ(analysis.free_identifiers.size(), 3u);
  for (const FreeIdentifier& identifier : analysis.free_identifiers) EXPECT_EQ(identifier.name, "x");
  EXPECT_LT(analysis.free_identifiers[0].start, analysis.free_identifiers[1].start);
  ASSERT_EQ(analysis.source_facts.size(), 2u);
  EXPECT_EQ(analysis.source_facts[0].local, "z");
  EXPECT_EQ(analysis.source_facts[1].local, "y");
  EXPECT_EQ(analysis.source_facts[0].references.size(), 2u);
}

TEST(ScriptAnalysis, DeepInitObjectsStayOnASmallStack) {
  // `init` objects nest as deep as the parser allows; the analysis follows.
  std::string script = "$component(";
  for (int i = 0; i < 1000; ++i) script += "{ init: ";
  script += "({ scope }) => { scope.x = 1 }";
  for (int i = 0; i < 1000; ++i) script += " }";
  script += ")";
  tolvo_test::run_with_stack(4 * 1024 * 1024, [&] {
    const ComponentScriptAnalysis analysis = analyze_component_script(script);
    ASSERT_TRUE(analysis.ok);
    ASSERT_EQ(analysis.scope_writes.size(), 1u);
    EXPECT_EQ(analysis.scope_writes[0].name, "x");
  });
}

}  // namespace
}  // namespace tolvo::script_analysis
