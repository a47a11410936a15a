// The printer's runs (texts, spaces and line breaks printed in batches) and
// the element-by-element path print the same: random documents that mix
// every element and tag, and the token documents of the installed Python
// library, printed both ways with line feeds and spaces (the runs' usual
// case) and with carriage returns and tabs.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "document_builder.h"
#include "printed_form.h"
#include "test_support/command_output.h"
#include "test_support/library_oracle.h"
#include "token_document.h"
#include "vesk_formatter/printer/printer.h"
#include "vesk_formatter/propagate_expand.h"

#ifndef VESK_TOKEN_PRINT_ORACLE
#error "VESK_TOKEN_PRINT_ORACLE must name token_print_oracle.py"
#endif

namespace {

using vesk::FormatElement;
using vesk::PrinterOptions;

const PrinterOptions kOptionSets[] = {
    {40, 4, vesk::LineEnding::LineFeed, vesk::IndentStyle::Space},
    {100, 4, vesk::LineEnding::LineFeed, vesk::IndentStyle::Space},
    {40, 4, vesk::LineEnding::CarriageReturnLineFeed, vesk::IndentStyle::Tab},
    {12, 2, vesk::LineEnding::CarriageReturn, vesk::IndentStyle::Space},
};


// The first of `option_sets` with which `document` prints otherwise without
// runs than with them, as a message; "" when none.
std::string runs_difference(std::span<const FormatElement> document, std::string_view source) {
  for (PrinterOptions options : kOptionSets) {
    options.runs = true;
    const std::string with_runs = vesk_test::printed_form(document, source, options);
    options.runs = false;
    const std::string without = vesk_test::printed_form(document, source, options);
    if (with_runs != without)
      return "width " + std::to_string(options.line_width) + ", ending " +
             std::to_string(static_cast<int>(options.line_ending)) + ":\n--- with runs\n" + with_runs +
             "\n--- without\n" + without;
  }
  return "";
}

constexpr std::string_view kSource = "alpha(beta, gamma)\n\tdelta = épsilon  # note\n";

// The notation of a random document of about `size` pieces, nested
// properly: texts of every shape (static, owned inline and on the heap,
// spanning lines, wide characters, source slices), spaces, the four lines,
// markers, groups with and without ids or written expanded, conditions on
// enclosing groups, indents, alignments, dedents, fills, line suffixes,
// flushes, verbatim and labelled regions, fits-expanded and best-fit
// parenthesize regions, shared lists and best-fitting elements.
std::string random_notation(uint32_t seed, int size) {
  std::mt19937 random(seed);
  auto one_in = [&](uint32_t n) { return random() % n == 0; };
  std::string out;
  std::vector<std::string> open;  // end tags of the open regions
  std::vector<int> groups;        // ids of the open groups that have one
  int ids = 0;
  auto piece = [&](const std::string& text) { out += text + " "; };
  static const char* const kTexts[] = {
      R"("a")", R"("name")", R"(o"x")", R"(o"an owned text longer than sixteen bytes")", R"(o"two\nlines")",
      R"(o"tab\there")", R"(o"宽字")", "slice:0..5", "slice:6..10", "slice:19..24", R"("")", "_", "_"};
  static const char* const kLines[] = {"line", "line", "soft", "hard", "empty"};
  for (int i = 0; i < size; ++i) {
    switch (random() % 14) {
      case 0:
      case 1:
        piece(kTexts[random() % std::size(kTexts)]);
        break;
      case 2:
      case 3:
        piece(kLines[random() % std::size(kLines)]);
        break;
      case 4: {
        const bool id = one_in(3);
        if (id) groups.push_back(++ids);
        piece(std::string("<group") + (id ? "#" + std::to_string(ids) : "") + (one_in(6) ? "!>" : ">"));
        open.push_back(id ? "</group>#" : "</group>");
        break;
      }
      case 5: {
        static const char* const kRegions[][2] = {{"<indent>", "</indent>"},   {"<align:3>", "</align>"},
                                                  {"<dedent>", "</dedent>"},   {"<dedent:root>", "</dedent>"},
                                                  {"<label:7>", "</label>"},   {"<fitsexp>", "</fitsexp>"},
                                                  {"<bfp>", "</bfp>"},         {"<verbatim:2:5>", "</verbatim>"}};
        const auto& region = kRegions[random() % std::size(kRegions)];
        piece(region[0]);
        open.push_back(region[1]);
        break;
      }
      case 6:
        if (!groups.empty()) {
          const std::string id = std::to_string(groups[random() % groups.size()]);
          static const char* const kConditions[][2] = {
              {"<if#%:flat>", "</if>"}, {"<if#%:expanded>", "</if>"}, {"<ifbreaks#%>", "</ifbreaks>"},
              {"<cgroup#%:expanded>", "</cgroup>"}};
          const auto& condition = kConditions[random() % std::size(kConditions)];
          std::string start = condition[0];
          start.replace(start.find('%'), 1, id);
          piece(start);
          open.push_back(condition[1]);
        }
        break;
      case 7:
        if (!open.empty()) {
          if (open.back() == "</group>#") {
            groups.pop_back();
            open.back() = "</group>";
          }
          piece(open.back());
          open.pop_back();
        }
        break;
      case 8:
        piece(one_in(2) ? R"(<suffix:0> "  # c" </suffix>)" : R"(<suffix:4> o"  # é" _ "x" </suffix>)");
        break;
      case 9:
        piece(one_in(4) ? "flush" : "@" + std::to_string(random() % 40));
        break;
      case 10:
        piece(one_in(2) ? R"([ "s" line "t" ])" : R"([ <group> "u" hard "v" </group> ])");
        break;
      case 11:
        piece(one_in(2) ? R"({ "flat" _ "variant" | <group> "a" line "b" </group> | hard "c" })"
                        : R"({* <group> "p" line "q" </group> | <indent> hard "r" </indent> })");
        break;
      case 12:
        piece(R"(<fill> <entry> "aa" </entry> <entry> line </entry> <entry> <group> "bb" line "cc" </group>)"
              R"( </entry> <entry> line </entry> <entry> "dd" </entry> </fill>)");
        break;
      default:
        piece("expand");
        break;
    }
  }
  while (!open.empty()) {
    piece(open.back() == "</group>#" ? "</group>" : open.back());
    open.pop_back();
  }
  return out;
}

TEST(PrinterRuns, RandomDocumentsPrintTheSameWithoutRuns) {
  size_t printed = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    const std::string notation = random_notation(seed, 40 + static_cast<int>(seed % 7) * 40);
    std::vector<FormatElement> document = vesk_test::build_document(notation, kSource, 4);
    vesk::propagate_expand(document);
    printed += !vesk_test::printed_form(document, kSource, kOptionSets[0]).starts_with("error: ");
    const std::string difference = runs_difference(document, kSource);
    ASSERT_EQ(difference, "") << "seed " << seed << ": " << notation;
    // Without the plain group widths of the expand pass, too.
    const std::vector<FormatElement> copy = document;
    ASSERT_EQ(runs_difference(copy, kSource), "") << "seed " << seed << " (copy): " << notation;
  }
  // Most documents print; a condition on a group that a skipped region
  // holds may make one fail (the same way both ways).
  EXPECT_GT(printed, 200u);
}

TEST(PrinterRuns, LibraryTokenDocumentsPrintTheSameWithoutRuns) {
  const auto root = tolvo_test::python_library_root();
  if (!root) GTEST_SKIP() << "no Python library";
  const unsigned long step = tolvo_test::oracle_step(8);
  const std::string listing =
      tolvo_test::python_output("'" VESK_TOKEN_PRINT_ORACLE "' tokens '" + *root + "' " + std::to_string(step));
  const std::vector<vesk_test::TokenFile> files = vesk_test::parse_token_listing(listing);
  ASSERT_GT(files.size(), 50u) << "the oracle listed too few files";
  for (const vesk_test::TokenFile& file : files) {
    std::vector<FormatElement> document = vesk_test::token_document(file.tokens, 4);
    vesk::propagate_expand(document);
    const std::string difference = runs_difference(document, "");
    EXPECT_EQ(difference.substr(0, 2000), "") << file.path;
  }
}

}  // namespace
