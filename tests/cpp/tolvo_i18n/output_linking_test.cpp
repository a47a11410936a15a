// Linking outputs given in another order than the graph's: the same
// project, each construct mapped once however often it was linked.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../vesk_source_file/stop_message.h"
#include "project_fixture.h"
#include "tolvo_i18n/compiler/compiled_catalog.h"
#include "tolvo_i18n/compiler/output_linking.h"
#include "vesk_fluent/bundle.h"

namespace tolvo::i18n {
namespace {

using testing::describe;
using testing::Project;

// The elements of a source-map array, in their order.
std::vector<std::string> elements(const std::string& array) {
  std::vector<std::string> out;
  // No member of an element is an object: each ends at the first "}".
  for (size_t at = array.find('{'); at != std::string::npos; at = array.find('{', at)) {
    const size_t end = array.find('}', at);
    out.push_back(array.substr(at, end + 1 - at));
    at = end;
  }
  return out;
}

// The graph's outputs linked in the graph's order and in reverse order.
std::pair<LinkedProject, LinkedProject> linked_both_ways(const CompileGraph& graph) {
  auto in_order = link_outputs(graph.graph, graph.outputs, graph.active_locales, graph.result.formats);
  EXPECT_TRUE(in_order) << describe(in_order.error());
  const std::vector<OutputKey> reversed(graph.outputs.rbegin(), graph.outputs.rend());
  auto out_of_order = link_outputs(graph.graph, reversed, graph.active_locales, graph.result.formats);
  EXPECT_TRUE(out_of_order) << describe(out_of_order.error());
  if (!in_order || !out_of_order) return {};
  return {std::move(*in_order), std::move(*out_of_order)};
}

// One package whose German catalog falls back to its English one, both active.
auto german_over_english(const std::string& en, const std::string& de) {
  Project project;
  project.package("p").catalog("en.ftl", "p", "en", en).catalog("de.ftl", "p", "de", de);
  project.fallback("de", {"en"}).active({"de", "en"});
  return project.build();
}

// One package with one English catalog, English active.
auto english(const std::string& en) {
  Project project;
  project.package("p").catalog("en.ftl", "p", "en", en);
  project.active({"en"});
  return project.build();
}

TEST(OutputLinking, ConstructsLinkedAgainInAnotherLocaleAreMappedOnce) {
  // Twenty outputs reach the message they reference, whose piece is mapped
  // under its own name however many reach it, and each maps its own two
  // pieces; the term that message references maps its piece under each
  // output that reaches it (more records of one start than are compared
  // pair by pair). German falls back to English for the outputs it lacks,
  // which English links again.
  std::string en = "-u = U\n-t = T { -u }\nbase = Base { -t }\n";
  std::string de = "-u = V\n-t = D { -u }\nbase = Basis { -t }\n";
  for (int i = 0; i < 20; ++i) {
    const std::string id = "m" + std::to_string(i);
    en += "# @param {str} $v\n" + id + " = { base } { $v }\n";
    if (i % 3 != 0) de += id + " = { $v } { base }\n";
  }
  auto graph = german_over_english(en, de);
  ASSERT_TRUE(graph) << describe(graph.error());

  // Outputs out of order are linked anew in each locale, even with a bundle
  // linked before.
  const auto [in_order, out_of_order] = linked_both_ways(*graph);
  if (::testing::Test::HasFailure()) return;

  EXPECT_EQ(out_of_order.artifacts, in_order.artifacts);
  EXPECT_EQ(out_of_order.manifest, in_order.manifest);
  // The same entries, each once; outputs that share a construct follow
  // their order of linking.
  std::vector<std::string> expected = elements(in_order.source_maps_json);
  std::vector<std::string> linked = elements(out_of_order.source_maps_json);
  // In each bundle (German for the thirteen outputs German translates and
  // for the message they reference, English for all): two pieces of each
  // output's own, one of that message, and the term's piece for each
  // output that reaches it, that message included.
  EXPECT_EQ(expected.size(), 2 * (13 + 20u) + 2 + (13 + 1) + (20 + 1));
  std::sort(expected.begin(), expected.end());
  std::sort(linked.begin(), linked.end());
  EXPECT_EQ(linked, expected);
  EXPECT_EQ(std::adjacent_find(linked.begin(), linked.end()), linked.end());
}

// Each manifest entry gives its message's place in the bundle it selects,
// which a load checks before it looks the message up: the message at that
// place among the bundle's messages is the entry's. Private terms, which
// sort after every message, take no place; an output reached again (a
// repeat filing) and one German takes from English keep the place of the
// definition written. Outputs linked out of order give no places.
TEST(OutputLinking, ManifestEntriesGiveTheirMessagesPlaceInTheirBundle) {
  auto graph = german_over_english(
      "-t = T\nbase = Base { -t }\n# @param {str} $v\nm = { base } { $v }\n    .title = Title\nlast = { m }\n",
      "-t = D\nbase = Basis { -t }\nm = { $v } { base }\n");
  ASSERT_TRUE(graph) << describe(graph.error());
  const auto [in_order, out_of_order] = linked_both_ways(*graph);
  if (::testing::Test::HasFailure()) return;
  EXPECT_TRUE(out_of_order.manifest.message_places().empty());
  std::map<std::string, vesk::fluent::FluentBundle, std::less<>> bundles;
  for (const auto& [locale, text] : in_order.artifacts) {
    vesk::fluent::FluentBundle bundle(locale);
    ASSERT_NE(text.find("tolvo-term-"), std::string::npos) << locale;
    ASSERT_TRUE(bundle.add_resource(vesk::fluent::parse_resource(vesk::fluent::source_slice_from_str(text),
                                                                 kCompiledNestingLimit))
                    .empty());
    bundles.emplace(locale, std::move(bundle));
  }
  const std::vector<uint32_t>& places = in_order.manifest.message_places();
  size_t n = 0;
  for (const auto& [locale, outputs] : in_order.manifest) {
    for (const auto& [name, entry] : outputs) {
      ASSERT_LT(n, places.size());
      const auto bundle = bundles.find(entry.bundle_locale);
      ASSERT_NE(bundle, bundles.end()) << entry.bundle_locale;
      EXPECT_NE(bundle->second.message_added_at(places[n], entry.internal_id), nullptr) << locale << "/" << name;
      ++n;
    }
  }
  EXPECT_EQ(n, places.size());
  EXPECT_EQ(n, 2 * graph->outputs.size());
}

TEST(OutputLinking, OutputsOfLongAndShortNamesLinkInEveryOrder) {
  // Ids and attribute names past what a string keeps in place beside short
  // ones: what linking keeps of them is released however it ends (the
  // sanitizer build finds what is not).
  auto graph = english(
      "a = A { $n }\n"
      "a-message-of-a-long-name = L { a }\n"
      "    .an-attribute-of-a-long-name = T { $x }\n"
      "    .t = U\n");
  ASSERT_TRUE(graph) << describe(graph.error());
  ASSERT_EQ(graph->outputs.size(), 4u);
  const auto [in_order, out_of_order] = linked_both_ways(*graph);
  if (::testing::Test::HasFailure()) return;
  EXPECT_EQ(out_of_order.manifest, in_order.manifest);
  EXPECT_EQ(out_of_order.artifacts, in_order.artifacts);
  // The long output's interface inherits the short one's parameter.
  const LocaleManifest& en = in_order.manifest.at("en");
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"a", {"n"}},
      {"a-message-of-a-long-name", {"n"}},
      {"a-message-of-a-long-name.an-attribute-of-a-long-name", {"x"}},
      {"a-message-of-a-long-name.t", {}},
  };
  for (const auto& [output, parameters] : expected) {
    std::vector<std::string> names;
    for (const auto& [name, type] : en.at(output).contract()) names.push_back(name);
    EXPECT_EQ(names, parameters) << output;
  }
}

// Source-map details (referenced output names, variable names) about as
// long as what the linker keeps beside a piece and far longer, each
// written whole.
TEST(OutputLinking, SourceMapDetailsOfEveryLength) {
  std::string en;
  std::string declarations;
  std::string pattern = "r =";
  std::vector<std::string> details;
  for (const size_t length : {1u, 18u, 19u, 20u, 64u}) {
    const std::string name = "o" + std::string(length - 1, 'x');
    const std::string variable = "v" + std::string(length - 1, 'y');
    en += name + " = N\n";
    declarations += "# @param {str} $" + variable + "\n";
    pattern += " { " + name + " } { $" + variable + " }";
    details.push_back("\"kind\":\"public-reference\",\"detail\":\"" + name + "\"}");
    details.push_back("\"kind\":\"scalar\",\"detail\":\"" + variable + "\"}");
  }
  auto graph = english(en + declarations + pattern + "\n");
  ASSERT_TRUE(graph) << describe(graph.error());
  auto linked = link_outputs(graph->graph, graph->outputs, graph->active_locales, graph->result.formats);
  ASSERT_TRUE(linked) << describe(linked.error());
  const std::vector<std::string> entries = elements(linked->source_maps_json);
  EXPECT_EQ(entries.size(), details.size());
  for (const std::string& detail : details) {
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [&](const std::string& entry) { return entry.ends_with(detail); }),
              1)
        << detail;
  }
}

// A reached output's constructs are mapped under its own name, also when
// it is not among the outputs linked, in order or not.
TEST(OutputLinking, ReachedOutputsMapUnderTheirOwnNames) {
  auto graph = english("# @param {str} $x\na = A { $x }\nb = B { a }\nc = C { b }\n");
  ASSERT_TRUE(graph) << describe(graph.error());
  ASSERT_EQ(graph->outputs.size(), 3u);
  const std::vector<std::vector<OutputKey>> lists = {
      graph->outputs, {graph->outputs[2]}, {graph->outputs[2], graph->outputs[0]}};
  for (const std::vector<OutputKey>& outputs : lists) {
    auto linked = link_outputs(graph->graph, outputs, {"en"}, graph->result.formats);
    ASSERT_TRUE(linked) << describe(linked.error());
    std::vector<std::string> named;
    for (const std::string& entry : elements(linked->source_maps_json))
      named.push_back(entry.substr(0, entry.find(',')) + " " + entry.substr(entry.find("\"kind\"")));
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, (std::vector<std::string>{
                         R"({"output":"a" "kind":"scalar","detail":"x"})",
                         R"({"output":"b" "kind":"public-reference","detail":"a"})",
                         R"({"output":"c" "kind":"public-reference","detail":"b"})",
                     }))
        << outputs.size();
  }
}

TEST(OutputLinking, TranslationsFoundAmongIdsThatShareTheirHead) {
  // Ids alike in their first eight bytes and apart after them, short ids
  // that are prefixes of others, and translations that skip some and add
  // ids English lacks: each output's German message is found in order as
  // it is one at a time.
  const std::vector<std::string> ids = {"a",         "ab",          "abcdefgh",       "abcdefgh-a", "abcdefgh-b",
                                        "abcdefghi", "message-one", "message-one-two", "message-two", "zz"};
  std::string en;
  std::string de = "abcdefgh-aa = extra\nmessage-one-b = extra\n";
  for (size_t i = 0; i < ids.size(); ++i) {
    en += ids[i] + " = en " + ids[i] + "\n";
    if (i % 3 != 1) de += ids[i] + " = de " + ids[i] + "\n";
  }
  auto graph = german_over_english(en, de);
  ASSERT_TRUE(graph) << describe(graph.error());
  const auto [in_order, out_of_order] = linked_both_ways(*graph);
  if (::testing::Test::HasFailure()) return;
  EXPECT_EQ(in_order.manifest, out_of_order.manifest);
  EXPECT_EQ(in_order.artifacts, out_of_order.artifacts);
  const LocaleManifest& german = in_order.manifest.at("de");
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(german.at(ids[i]).selected_path, i % 3 != 1 ? "de.ftl" : "en.ftl") << ids[i];
  }
}

TEST(OutputLinking, OutputsNamedTwiceStop) {
  auto graph = english("a = A\nb = B\n    .t = T\nc = C\n");
  ASSERT_TRUE(graph) << describe(graph.error());
  const std::vector<OutputKey>& outputs = graph->outputs;
  ASSERT_EQ(outputs.size(), 4u);
  const std::vector<std::vector<OutputKey>> repeating = {
      {outputs[0], outputs[1], outputs[1], outputs[2], outputs[3]},  // in order but for the repeat
      {outputs[3], outputs[2], outputs[0], outputs[2]},              // out of order
      {outputs[2], outputs[0], outputs[1], outputs[3], outputs[0]},  // an attribute's message repeated last
  };
  for (const std::vector<OutputKey>& list : repeating) {
    EXPECT_EQ(vesk_test::stop_message([&] { (void)link_outputs(graph->graph, list, {"en"}, graph->result.formats); }),
              "an output is named twice in the outputs to link");
  }
  // The same outputs each once, in another order, link as in order.
  const std::vector<OutputKey> shuffled = {outputs[2], outputs[0], outputs[3], outputs[1]};
  auto linked = link_outputs(graph->graph, shuffled, {"en"}, graph->result.formats);
  ASSERT_TRUE(linked) << describe(linked.error());
  auto in_order = link_outputs(graph->graph, outputs, {"en"}, graph->result.formats);
  ASSERT_TRUE(in_order) << describe(in_order.error());
  EXPECT_EQ(linked->manifest, in_order->manifest);
  EXPECT_EQ(linked->artifacts, in_order->artifacts);
}

}  // namespace
}  // namespace tolvo::i18n
