// The template formatter's pieces over the HTML pages installed on this
// machine. The body walks of a formatting pass: every page the template
// parser accepts is walked without failure, every template comment gets an
// association, every body gets one layout per item and finds the same gap
// comments as a plain scan. The contract projection: it is built for every
// page, stays equal when every structural gap is respelled, and changes when
// one letter of a text changes; its flat records agree with it on each. VESK_ORACLE_STEP=1 takes every page; by
// default a sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <variant>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "body_walk_support.h"
#include "test_support/command_output.h"
#include "test_support/file_text.h"
#include "test_support/library_oracle.h"
#include "tolvo_template_formatter/contract_projection.h"
#include "tolvo_template_formatter/format_passes.h"
#include "tolvo_template_parser/parse_template_source.h"
#include "vesk_unicode/utf8_decode.h"

namespace {

namespace fs = std::filesystem;
namespace tf = tolvo::template_formatter;
namespace tp = tolvo::template_parser;

std::vector<std::string> page_roots() {
  std::vector<std::string> roots = {"/usr/share/doc", "/usr/lib/node_modules", "/usr/lib/google-cloud-sdk"};
  std::string sysroot = tolvo_test::command_output("rustc --print sysroot 2>/dev/null");
  while (!sysroot.empty() && (sysroot.back() == '\n' || sysroot.back() == '\r')) sysroot.pop_back();
  if (!sysroot.empty()) roots.push_back(sysroot + "/share/doc");
  return roots;
}

using tolvo::test_support::read_file;

// The offset of the first ASCII letter of a text item of `tree`, or none.
std::optional<uint64_t> first_text_letter(const tp::Template& tree) {
  std::vector<const tp::SharedList<tp::TemplateElement>*> stack{&tree.elements};
  while (!stack.empty()) {
    const tp::SharedList<tp::TemplateElement>* body = stack.back();
    stack.pop_back();
    for (const tp::TemplateElement& element : *body) {
      if (const auto* text = std::get_if<tp::Text>(&element.value)) {
        const tp::TokenText& content = text->token.content;
        for (size_t i = 0; i < content.size(); ++i) {
          if ((content[i] | 0x20) >= 'a' && (content[i] | 0x20) <= 'z') return text->token.start_index + i;
        }
      } else if (const auto* node = element.node()) {
        if (const auto* with_body = std::get_if<tp::NodeWithBody>(&node->value)) {
          stack.push_back(&with_body->body.elements);
        }
      }
    }
  }
  return std::nullopt;
}

std::vector<std::string> html_pages() {
  std::vector<std::string> pages;
  for (const std::string& root : page_roots()) {
    std::error_code error;
    if (!fs::is_directory(root, error)) continue;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (error) break;
      const fs::path& path = it->path();
      if (it->is_regular_file(error) && (path.extension() == ".html" || path.extension() == ".htm")) {
        pages.push_back(path.string());
      }
    }
  }
  std::sort(pages.begin(), pages.end());
  return pages;
}

TEST(BodyWalkPages, SucceedOnEveryAcceptedPage) {
  const std::vector<std::string> pages = html_pages();
  if (pages.empty()) GTEST_SKIP() << "no HTML pages installed";
  const unsigned long step = tolvo_test::oracle_step(997);
  size_t walked = 0;
  size_t refused = 0;
  size_t comments = 0;
  for (size_t i = 0; i < pages.size(); i += step) {
    const std::string source = read_file(pages[i]);
    if (!tp::parse_template_source(source, tp::ExpressionLanguageCode::NotGiven)) {
      ++refused;
      continue;
    }
    const tolvo_test::TemplateWalk walk = tolvo_test::walk_template(source);
    ASSERT_FALSE(walk.failure) << pages[i] << ": " << walk.failure->message;
    EXPECT_EQ(walk.comments.unassociated_count(), 0u) << pages[i];
    for (const tolvo_test::WalkedBody& body : walk.bodies) {
      ASSERT_EQ(body.layouts.size(), body.items.size()) << pages[i];
      EXPECT_EQ(body.gap_comments,
                tolvo_test::scanned_gap_comments(walk.tree.comments, body.items, body.start, body.end))
          << pages[i] << " body " << body.start;
    }
    comments += walk.comments.size();
    ++walked;
  }
  std::printf("walked %zu pages (step %lu of %zu; %zu refused by the parser), %zu comments\n", walked, step,
              pages.size(), refused, comments);
  EXPECT_GT(walked, 0u);
}

TEST(ProjectionPages, StableUnderStructuralWhitespaceAndChangedByText) {
  const std::vector<std::string> pages = html_pages();
  if (pages.empty()) GTEST_SKIP() << "no HTML pages installed";
  const unsigned long step = tolvo_test::oracle_step(997);
  size_t projected = 0;
  size_t gaps = 0;
  size_t text_changes = 0;
  size_t not_python = 0;
  for (size_t i = 0; i < pages.size(); i += step) {
    const std::string source = read_file(pages[i]);
    // Formatter input is UTF-8: pages in other encodings fail its span checks.
    if (!vesk::is_valid_utf8(source)) continue;
    auto tree = tp::parse_template_source(source, tp::ExpressionLanguageCode::NotGiven);
    if (!tree) continue;
    std::vector<tf::ItemSpan> structural;
    auto projection = tf::build_contract_projection(source, &structural);
    // The records of a text, with their own memo as the trees have theirs.
    tf::PythonProjectionMemo memo;
    const auto records_of = [&memo](std::string_view text) {
      return tf::build_contract_records(text, tp::parse_template_source(text, tp::ExpressionLanguageCode::NotGiven),
                                        memo);
    };
    auto records = records_of(source);
    ASSERT_EQ(records.has_value(), projection.has_value()) << pages[i];
    if (!records) {
      EXPECT_EQ(records.error(), projection.error()) << pages[i];
    }
    if (!projection && projection.error().kind == tf::ProjectionError::Kind::PythonProjectionFailed &&
        projection.error().what == "template expression") {
      // A page the template parser accepts can hold an expression that is
      // not Python (`{{#options}}` of a mustache example): listed.
      std::printf("not Python: %s: %s\n", pages[i].c_str(), projection.error().text().c_str());
      ++not_python;
      continue;
    }
    ASSERT_TRUE(projection) << pages[i] << ": " << projection.error().text();
    ++projected;

    // Every structural gap respelled as a line feed and three spaces.
    std::sort(structural.begin(), structural.end(), [](auto& a, auto& b) { return a.start < b.start; });
    std::string respelled;
    uint64_t copied = 0;
    for (const tf::ItemSpan& gap : structural) {
      respelled.append(source, copied, gap.start - copied).append("\n   ");
      copied = gap.end;
    }
    respelled.append(source, copied);
    gaps += structural.size();
    auto after = tf::build_contract_projection(respelled);
    ASSERT_TRUE(after) << pages[i] << ": " << after.error().text();
    EXPECT_TRUE(*after == *projection) << pages[i];
    auto records_after = records_of(respelled);
    ASSERT_TRUE(records_after) << pages[i];
    EXPECT_TRUE(*records_after == *records) << pages[i];

    // One letter of one text changed.
    if (const std::optional<uint64_t> letter = first_text_letter(*tree)) {
      std::string changed = source;
      changed[*letter] = changed[*letter] == 'x' ? 'y' : 'x';
      auto different = tf::build_contract_projection(changed);
      auto records_different = records_of(changed);
      ASSERT_EQ(records_different.has_value(), different.has_value()) << pages[i];
      if (different) {
        EXPECT_FALSE(*different == *projection) << pages[i] << " at " << *letter;
        EXPECT_FALSE(*records_different == *records) << pages[i] << " at " << *letter;
        ++text_changes;
      }
    }
  }
  std::printf(
      "projected %zu pages (step %lu of %zu, %zu with a template expression that is not Python), %zu structural "
      "gaps respelled, %zu texts changed\n",
      projected, step, pages.size(), not_python, gaps, text_changes);
  EXPECT_GT(projected, 0u);
}

TEST(StructuralPlanPages, EveryAcceptedPageIsPlannedInsideItsText) {
  const std::vector<std::string> pages = html_pages();
  if (pages.empty()) GTEST_SKIP() << "no HTML pages installed";
  const unsigned long step = tolvo_test::oracle_step(997);
  size_t planned = 0;
  size_t listed = 0;
  size_t gaps = 0;
  size_t replacements = 0;
  for (size_t i = 0; i < pages.size(); i += step) {
    const std::string source = read_file(pages[i]);
    if (!vesk::is_valid_utf8(source)) continue;
    auto tree = tp::parse_template_source(source, tp::ExpressionLanguageCode::NotGiven);
    if (!tree) continue;
    auto result = tf::build_source_inventory(source, *tree);
    if (!result) {
      const tf::TemplateFormatFailure& failure = result.error();
      // Too deep, or an expression that is not Python (a mustache example):
      // refusals the formatter reports, listed.
      const bool listed_refusal =
          failure.kind == tf::TemplateFormatErrorKind::Unsupported ||
          failure.message.starts_with("Tolvo accepted a Python expression that the formatter provider rejected");
      ASSERT_TRUE(listed_refusal) << pages[i] << ": " << failure.message;
      std::printf("refused: %s: %s\n", pages[i].c_str(), failure.message.c_str());
      ++listed;
      continue;
    }
    ++planned;
    const tf::SourceInventory& inventory = *result;
    std::vector<tf::LineBreakGap> breaks = inventory.line_breaks;
    std::sort(breaks.begin(), breaks.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    uint64_t previous_end = 0;
    for (const tf::LineBreakGap& gap : breaks) {
      ASSERT_TRUE(gap.start <= gap.end && gap.end <= source.size()) << pages[i] << " gap " << gap.start;
      ASSERT_GE(gap.start, previous_end) << pages[i] << ": gaps overlap at " << gap.start;
      previous_end = gap.end;
    }
    for (const tf::Replacement& replacement : inventory.replacements)
      ASSERT_TRUE(replacement.start <= replacement.end && replacement.end <= source.size()) << pages[i];
    gaps += breaks.size();
    replacements += inventory.replacements.size();
  }
  std::printf("planned %zu pages (step %lu of %zu, %zu refused and listed): %zu line breaks, %zu replacements\n",
              planned, step, pages.size(), listed, gaps, replacements);
  EXPECT_GT(planned, 0u);
}

}  // namespace

// Formatting passes over every accepted page: a success parses again and is a
// fixed point; a refusal is one the formatter reports for such input. Prints
// the histogram of passes run and lists pages that needed more than 3.
TEST(FormatPassesPages, EveryAcceptedPageFormatsToAFixedPoint) {
  const std::vector<std::string> pages = html_pages();
  if (pages.empty()) GTEST_SKIP() << "no HTML pages installed";
  const unsigned long step = tolvo_test::oracle_step(997);
  std::map<uint64_t, size_t> histogram;
  size_t formatted = 0;
  size_t listed = 0;
  for (size_t i = 0; i < pages.size(); i += step) {
    const std::string source = read_file(pages[i]);
    if (!vesk::is_valid_utf8(source)) continue;
    if (!tp::parse_template_source(source, tp::ExpressionLanguageCode::NotGiven)) continue;
    auto result = tf::run_format_passes(source);
    if (!result) {
      const tf::TemplateFormatFailure& failure = result.error();
      const bool listed_refusal =
          failure.kind == tf::TemplateFormatErrorKind::Unsupported ||
          failure.message.starts_with("Tolvo accepted a Python expression that the formatter provider rejected");
      EXPECT_TRUE(listed_refusal) << pages[i] << ": " << failure.message;
      std::printf("refused: %s: %s\n", pages[i].c_str(), failure.message.c_str());
      ++listed;
      continue;
    }
    ++formatted;
    ++histogram[result->passes];
    if (result->passes > 3) std::printf("%lu passes: %s\n", static_cast<unsigned long>(result->passes), pages[i].c_str());
    EXPECT_TRUE(tp::parse_template_source(result->text, tp::ExpressionLanguageCode::NotGiven)) << pages[i];
    auto again = tf::run_format_passes(result->text);
    ASSERT_TRUE(again.has_value()) << pages[i] << ": " << again.error().message;
    EXPECT_EQ(again->passes, 1u) << pages[i];
    EXPECT_TRUE(again->text == result->text) << pages[i];
  }
  std::printf("formatted %zu pages (step %lu of %zu, %zu refused and listed); passes:", formatted, step, pages.size(),
              listed);
  for (const auto& [passes, count] : histogram) std::printf(" %lu: %zu", static_cast<unsigned long>(passes), count);
  std::printf("\n");
  EXPECT_GT(formatted, 0u);
}
