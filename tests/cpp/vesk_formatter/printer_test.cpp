// The printer, its measurements and the expand pass, on hand-built documents.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../vesk_source_file/stop_message.h"
#include "document_builder.h"
#include "expand_paths.h"
#include "test_support/small_stack.h"
#include "vesk_formatter/document_dump.h"
#include "vesk_formatter/document_storage.h"
#include "vesk_formatter/printer/printer.h"
#include "vesk_formatter/propagate_expand.h"

namespace {

using vesk::FormatElement;
using vesk::GroupMode;
using vesk::IndentStyle;
using vesk::LineEnding;
using vesk::PrinterOptions;
using vesk_test::build_document;
using E = FormatElement;

PrinterOptions width(uint16_t line_width, IndentStyle style = IndentStyle::Space,
                     LineEnding ending = LineEnding::LineFeed) {
  return {line_width, 4, ending, style};
}

// The document of `notation` after the expand pass, printed; a print error
// as "error: " and its display text.
std::string print(std::string_view notation, PrinterOptions options, std::string_view source = {}) {
  std::vector<E> document = build_document(notation, source, options.indent_width);
  vesk::propagate_expand(document);
  auto printed = vesk::print_document(document, source, options, 64);
  if (!printed) return "error: " + vesk::display_text(printed.error());
  return printed->code;
}

struct Case {
  const char* name;
  PrinterOptions options;
  const char* notation;
  const char* output;
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(print(c.notation, c.options), c.output) << c.name << "\n  " << c.notation;
}

TEST(Printer, GroupsLinesAndIndentation) {
  check({
      {"fits flat", width(10), R"(<group> "aaaa" line "bbbb" </group>)", "aaaa bbbb"},
      {"too wide: expanded", width(10), R"(<group> "aaaaaa" line "bbbbbb" </group>)", "aaaaaa\nbbbbbb"},
      {"text after the group on its line counts", width(10), R"(<group> "aaaa" line "bbbb" </group> "cc")",
       "aaaa\nbbbbcc"},
      {"soft lines vanish flat", width(10), R"~(<group> "(" soft "a" soft ")" </group>)~", "(a)"},
      {"a group written expanded", width(80), R"~(<group!> "(" soft "a" soft ")" </group>)~", "(\na\n)"},
      {"two hard lines: one break", width(10), R"("a" hard hard "b")", "a\nb"},
      {"empty after hard: one empty line without indentation", width(10),
       R"(<indent> "a" hard empty "b" </indent>)", "a\n\n    b"},
      {"empty line at the start writes only the empty line", width(10), R"(empty "a")", "\na"},
      {"align inside indent with spaces", width(40),
       R"(<indent> <align:3> hard "x" <indent> hard "y" </indent> </align> </indent>)", "       x\n           y"},
      {"align inside indent with tabs", width(40, IndentStyle::Tab),
       R"(<indent> <align:3> hard "x" <indent> hard "y" </indent> </align> </indent>)", "\t   x\n\t\t\ty"},
      {"three tabs count 12 columns: fits at 16", width(16, IndentStyle::Tab),
       R"(<indent> <align:3> <indent> hard <group> "yy" line "z" </group> </indent> </align> </indent>)",
       "\t\t\tyy z"},
      {"three tabs count 12 columns: breaks at 15", width(15, IndentStyle::Tab),
       R"(<indent> <align:3> <indent> hard <group> "yy" line "z" </group> </indent> </align> </indent>)",
       "\t\t\tyy\n\t\t\tz"},
      {"dedent one level and to the root", width(40),
       R"(<indent> <indent> hard "a" <dedent> hard "b" <dedent:root> hard "c" </dedent> </dedent> </indent> </indent>)",
       "        a\n    b\nc"},
      {"carriage return and line feed for every break", width(80, IndentStyle::Space, LineEnding::CarriageReturnLineFeed),
       R"(<group!> "a" line o"b\nc" </group> hard "d")", "a\r\nb\r\nc\r\nd"},
      {"carriage return", width(80, IndentStyle::Space, LineEnding::CarriageReturn), R"("a" hard "b")", "a\rb"},
      {"tab inside multi-line text counts the indent width", width(7),
       R"(o"\tx\ny" <group> "a" line "b" </group>)", "\tx\nya b"},
      {"wide characters count two columns", width(6),
       "<group> \"\xE4\xB8\xAD\xE4\xB8\xAD\" line \"ab\" </group>", "\xE4\xB8\xAD\xE4\xB8\xAD\nab"},
      {"conditional content follows the named group", width(10),
       R"(<group#1> "aaaaaa" line "bbbbbb" </group> <if#1:expanded> "E" </if> <if#1:flat> "F" </if>)",
       "aaaaaa\nbbbbbbE"},
      {"indent if the group breaks", width(10),
       R"(<group#1> "aaaaaa" <ifbreaks#1> line "bbbbbb" </ifbreaks> </group>)", "aaaaaa\n    bbbbbb"},
      {"shared lists print in place", width(80), R"([ "a" _ [ "b" ] ] "c")", "a bc"},
  });
}

// Indentation belongs to the first text of a line: a line that ends, or a
// document that ends, before any text keeps none, and whatever looks at the
// line before its text (a group's measurement, a pending line suffix, a
// source marker) sees the indentation still to come.
// Spaces, lines printed flat and `ExpandEnclosing` add exactly their columns
// to the line, whether the run prints them, a measurement reads them or the
// rest-of-line check after a group reads them: each case ends exactly at the
// limit, and one more column breaks.
TEST(Printer, SpacesAndFlatLinesAddTheirColumns) {
  check({
      {"space before a group", width(10), R"("aaaa" _ <group> "bbbb" soft "c" </group>)", "aaaa bbbbc"},
      {"space before a group, a column over", width(10), R"("aaaaa" _ <group> "bbbb" soft "c" </group>)",
       "aaaaa bbbb\nc"},
      {"space measured (a shared list is not plain content)", width(10), R"("aaaa" <group> [ _ "bbbb" ] soft "c" </group>)", "aaaa bbbbc"},
      {"space or break measured", width(10), R"("aaaa" <group> [ line "bbbb" ] soft "c" </group>)", "aaaa bbbbc"},
      {"soft measured", width(10), R"("aaaa" <group> [ soft "bbbbb" ] soft "c" </group>)", "aaaabbbbbc"},
      {"soft measured, a column over", width(10), R"("aaaa" <group> [ soft "bbbbbb" ] soft "c" </group>)",
       "aaaa\nbbbbbb\nc"},
      {"expand enclosing outside groups", width(10), R"("aaaa" expand _ <group> "bbbb" soft "c" </group>)",
       "aaaa bbbbc"},
      {"after the group, read by the rest-of-line check", width(10),
       R"(<group> "a" soft "b" </group> _ "ccc" _ "ddd" hard "f")", "ab ccc ddd\nf"},
      {"after the group, a column over", width(10), R"(<group> "a" soft "b" </group> _ "ccc" _ "dddd" hard "f")",
       "a\nb ccc dddd\nf"},
      {"printed flat, then a group", width(10),
       R"(<group#1> "aaa" line "bb" soft "c" </group> _ <group> "d" soft "e" </group>)", "aaa bbc de"},
  });
}

TEST(Printer, IndentationGoesOnlyBeforeText) {
  check({
      {"a line ended before any text", width(10), R"(<indent> "a" hard hard "b" </indent>)", "a\n    b"},
      {"the last line", width(10), R"(<indent> "a" hard </indent>)", "a\n"},
      {"lines that print nothing", width(80), R"(<indent> "a" hard soft <group!> soft </group> hard "b" </indent>)",
       "a\n    b"},
      {"an empty text begins the line", width(10), R"(<indent> "a" hard "" hard "b" </indent>)", "a\n    \n    b"},
      {"empty lines in a row", width(10), R"(<indent> "a" empty empty "b" </indent>)", "a\n\n\n    b"},
      {"a group first on its line counts the indentation: fits", width(11),
       R"(<indent> "x" hard <group> "aaaa" line "bb" </group> </indent>)", "x\n    aaaa bb"},
      {"a group first on its line counts the indentation: breaks", width(10),
       R"(<indent> "x" hard <group> "aaaa" line "bb" </group> </indent>)", "x\n    aaaa\n    bb"},
      {"a suffix pending at an expanded line", width(80),
       R"~(<group!> "(" <indent> soft "a" <suffix:0> " # c" </suffix> soft "b" </indent> soft ")" </group>)~",
       "(\n    a # c\n    b\n)"},
  });
  std::vector<E> document = build_document(R"(<indent> "a" hard @7 "b" hard @9 hard "c" </indent>)");
  auto printed = vesk::print_document(document, "", width(80), 0);
  ASSERT_TRUE(printed.has_value());
  EXPECT_EQ(printed->code, "a\n    b\n    c");
  const std::vector<vesk::SourceMarkerRecord> markers = {{7, 6}, {9, 12}};
  EXPECT_EQ(printed->source_markers, markers);
}

TEST(Printer, LineSuffixesAndFlushing) {
  const std::string seventy(70, 'x');
  const std::string group = "<group> \"" + seventy + "\" line \"abcd\" <suffix:RESERVED> \"  # c\" </suffix> </group>";
  auto with_reserved = [&](const char* reserved) {
    std::string notation = group;
    notation.replace(notation.find("RESERVED"), 8, reserved);
    return print(notation, width(80));
  };
  EXPECT_EQ(with_reserved("10"), seventy + "\nabcd  # c");
  EXPECT_EQ(with_reserved("0"), seventy + " abcd  # c");
  check({
      {"pending at a hard line: before the break", width(80), R"("a" <suffix:0> " # c" </suffix> hard "b")",
       "a # c\nb"},
      {"pending at the end: last, without a break", width(80), R"("a" <suffix:0> " # c" </suffix> "b")", "ab # c"},
      {"reserved width 0 never makes a line too wide", width(10),
       R"(<group> "aaaaaaaa" <suffix:0> "  # long comment" </suffix> line "b" </group>)",
       "aaaaaaaa b  # long comment"},
      {"a later flush in the same measurement does not fit", width(80),
       R"(<group> "a" <suffix:0> " # c" </suffix> line flush "b" </group>)", "a # c\nb"},
      {"without the flush the group stays flat", width(80), R"(<group> "a" <suffix:0> " # c" </suffix> line "b" </group>)",
       "a b # c"},
      {"a suffix prints with the indentation of where it was written", width(80),
       R"(<indent> hard "a" <suffix:0> hard "# c" </suffix> </indent> hard "b")", "    a\n    # c\nb"},
      {"two suffixes at one break, in order", width(80),
       R"("a" <suffix:0> " # 1" </suffix> "b" <suffix:0> " # 2" </suffix> hard "c")", "ab # 1 # 2\nc"},
      {"a text suffix before one that breaks", width(80),
       R"("a" <suffix:0> " # 1" </suffix> <suffix:0> hard "# 2" </suffix> hard "b")", "a # 1\n# 2\nb"},
      {"pending at an empty line", width(80), R"("a" <suffix:0> " # c" </suffix> empty "b")", "a # c\n\nb"},
      {"suffixes of owned and static texts of every size, on successive lines", width(80),
       R"("a" <suffix:0> o"  # a comment longer than one copy" " and static" o" 1" </suffix> hard )"
       R"("b" <suffix:0> o"  # sixteen bytes" </suffix> hard "c" <suffix:0> o" #" </suffix> "d" hard "e")",
       "a  # a comment longer than one copy and static 1\nb  # sixteen bytes\ncd #\ne"},
      {"pending at a soft line of an expanded group", width(80),
       R"x(<group> "f(" <indent> soft "x" <suffix:0> " # c" </suffix> expand </indent> soft ")" </group>)x",
       "f(\n    x # c\n)"},
      {"the reserved width counts for the next group", width(10),
       R"("aaaa" <suffix:5> "#" </suffix> <group> "bb" line "cc" </group>)", "aaaabb#\ncc"},
  });
}

TEST(Printer, SourceMarkersAndVerbatimRanges) {
  std::vector<E> document = build_document(R"(@5 "ab" _ @7 @9 "cd" hard <verbatim:2:3> "xyz" </verbatim> @20)");
  auto printed = vesk::print_document(document, "", width(80), 0);
  ASSERT_TRUE(printed.has_value());
  EXPECT_EQ(printed->code, "ab cd\nxyz");
  const std::vector<vesk::SourceMarkerRecord> markers = {{5, 0}, {9, 3}, {20, 9}};
  EXPECT_EQ(printed->source_markers, markers);
  ASSERT_EQ(printed->verbatim_ranges.size(), 1u);
  EXPECT_EQ(printed->verbatim_ranges[0], vesk::TextRange(6, 9));
  EXPECT_FALSE(printed->range.has_value());
}

// Texts are copied into the output with fixed-size copies where they are
// short: texts on either side of that size, next to each other and across
// output growth, come out exactly, and nothing of a copy shows past a text.
// Texts are copied by where their bytes are (inside the element, on the
// heap, in the source): every length around the sizes copied in one go (and
// around the longest length an element carries), and source slices that end
// at the end of the source, with fewer bytes after their start than such a
// copy reads.
TEST(Printer, TextsOfEveryLengthPrintExactly) {
  std::string source;
  for (int i = 0; i < 300; ++i) source += static_cast<char>('!' + i * 37 % 90);
  const std::vector<size_t> lengths = {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 48, 255, 256, 300};
  std::vector<std::string> static_texts;  // outlive the document
  for (size_t length : lengths) static_texts.push_back(std::string(length, 'S'));
  std::vector<E> document;
  std::string expected;
  for (int round = 0; round < 200; ++round) {
    for (size_t length : lengths) {
      std::string text;
      for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + (round + length + i) % 26);
      document.push_back(E::owned_text(text, vesk::TextWidth::of(length)));
      expected += text;
    }
    for (const std::string& text : static_texts) {
      document.push_back(E::static_text(text));
      expected += text;
    }
    for (size_t length : lengths) {
      const size_t start = (round * 7 + length) % (source.size() - length + 1);
      document.push_back(E::source_code_slice({static_cast<uint32_t>(start), static_cast<uint32_t>(start + length)},
                                              vesk::TextWidth::of(length)));
      expected += source.substr(start, length);
      const size_t tail = source.size() - length;
      document.push_back(E::source_code_slice({static_cast<uint32_t>(tail), static_cast<uint32_t>(source.size())},
                                              vesk::TextWidth::of(length)));
      expected += source.substr(tail);
    }
    document.push_back(E::space());
    expected += ' ';
  }
  auto printed = vesk::print_document(document, source, width(UINT16_MAX), 0);
  ASSERT_TRUE(printed.has_value());
  EXPECT_EQ(printed->code, expected);
}

// A slice past the end of the source is a broken invariant, wherever the
// printer meets it.
TEST(Printer, ASliceOutsideTheSourceStops) {
  for (const vesk::SourceCodeSlice slice : {vesk::SourceCodeSlice{2, 9}, vesk::SourceCodeSlice{4, 3}}) {
    const std::vector<E> document = [&] {
      std::vector<E> elements;
      elements.push_back(E::static_text("x"));
      elements.push_back(E::source_code_slice(slice, vesk::TextWidth::of(2)));
      return elements;
    }();
    EXPECT_EQ(vesk_test::stop_message([&] { (void)vesk::print_document(document, "abcd", width(80), 0); }),
              "The range of this slice is out of bounds. Did you provide the correct source code for this slice?");
  }
}

// The line after a text spanning lines starts at the width of the text's
// last line, tab and wide characters counted: here 7 columns, so a group of
// three more fits a width of 10 and not one of 9.
TEST(Printer, TextSpanningLinesLeavesTheWidthOfItsLastLine) {
  const std::string text = "first line\n\tb\xE4\xB8\xAD";
  for (uint16_t line_width : {uint16_t{10}, uint16_t{9}}) {
    std::vector<E> document;
    document.push_back(E::owned_text(text, vesk::text_width(text, 4)));
    document.push_back(E::start_group(vesk::GroupId::None, GroupMode::Flat));
    document.push_back(E::static_text("(x"));
    document.push_back(E::line(vesk::LineMode::Soft));
    document.push_back(E::static_text(")"));
    document.push_back(E::end(vesk::TagKind::Group));
    vesk::propagate_expand(document);
    auto printed = vesk::print_document(document, "", width(line_width), 0);
    ASSERT_TRUE(printed.has_value());
    EXPECT_EQ(printed->code, line_width == 10 ? text + "(x)" : text + "(x\n)") << line_width;
  }
}

TEST(Printer, SourceSlices) {
  const std::string_view source = "a = f\xC3\xA9(x)\n";
  EXPECT_EQ(print("slice:4..10 _ slice:0..1 slice:10..10", width(80), source), "f\xC3\xA9(x) a");
  // Measured by their columns (5), not their bytes (6).
  EXPECT_EQ(print(R"(<group> slice:4..10 line "bbbb" </group>)", width(10), source), "f\xC3\xA9(x) bbbb");
  EXPECT_EQ(print(R"(<group> slice:4..10 line "bbbb" </group>)", width(9), source), "f\xC3\xA9(x)\nbbbb");
}

TEST(Printer, BestFittingAndBestFitParenthesize) {
  check({
      {"none fits: the last variant expanded", width(5),
       R"({ "aaaaaaa" | "bbbbbbb" line "c" })", "bbbbbbb\nc"},
      {"the first fits: flat", width(10), R"({ "aa" line "b" | "x" hard "y" })", "aa b"},
      {"the second fits", width(6), R"({ "aaaaaaaa" | "bbb" line "c" | "x" hard "y" })", "bbb c"},
      {"first line fits although a later line is long", width(10),
       R"({ o"aaaa\nbbbbbbbbbbbbbbbb" | "x" })", "aaaa\nbbbbbbbbbbbbbbbb"},
      {"every line must fit", width(10), R"({* o"aaaa\nbbbbbbbbbbbbbbbb" | "x" })", "x"},
      {"parenthesize: fits bare", width(20), R"("xxxxxxx = " <bfp#1> "aaaaaaaa" </bfp>)", "xxxxxxx = aaaaaaaa"},
      {"parenthesize: fits only parenthesized", width(15), R"("xxxxxxx = " <bfp#1> "aaaaaaaaaa" </bfp>)",
       "xxxxxxx = (\n    aaaaaaaaaa\n)"},
      {"parenthesize: fits neither way", width(15),
       R"("xxxxxxx = " <bfp#1> <group> "aaaaaaaaaaaaaaaaaaaa" line "b" </group> </bfp>)",
       "xxxxxxx = aaaaaaaaaaaaaaaaaaaa b"},
      {"parenthesize: the content sees the group expanded", width(15),
       R"("xxxxxxx = " <bfp#1> "aaaaaaaaaa" <if#1:expanded> "," </if> </bfp>)",
       "xxxxxxx = (\n    aaaaaaaaaa,\n)"},
  });
}

TEST(Printer, Fills) {
  check({
      {"short items fill each line", width(10),
       R"(<fill> <entry> "aaa" </entry> <entry> line </entry> <entry> "bbb" </entry> <entry> line </entry>
          <entry> "ccc" </entry> <entry> line </entry> <entry> "ddd" </entry> <entry> line </entry>
          <entry> "eee" </entry> </fill>)",
       "aaa bbb\nccc ddd\neee"},
      {"an item wider than the line prints expanded on its own", width(10),
       R"(<fill> <entry> "aa" </entry> <entry> line </entry>
          <entry> <group> "bbbbbb" line "cccccc" </group> </entry> <entry> line </entry>
          <entry> "dd" </entry> </fill>)",
       "aa\nbbbbbb\ncccccc\ndd"},
      {"all on one line", width(80),
       R"(<fill> <entry> "a" </entry> <entry> line </entry> <entry> "b" </entry> </fill>)", "a b"},
      {"an empty fill", width(80), R"("x" <fill> </fill> "y")", "xy"},
  });
}

TEST(Printer, MeasuringFitsExpandedRegions) {
  check({
      {"condition does not hold and the flag is set: the group breaks", width(80),
       R"(<group#1!> "a" </group> <group> "b" line <fitsexp#1:flat!> "c" </fitsexp> line "d" </group>)",
       "ab\nc\nd"},
      {"without the flag the content is measured as usual", width(80),
       R"(<group#1!> "a" </group> <group> "b" line <fitsexp#1:flat> "c" </fitsexp> line "d" </group>)", "ab c d"},
      {"a holding condition measures the content expanded, overflow allowed", width(10),
       R"(<group> "a" line <fitsexp> <group!> "bbbbbbbbbbbbbbb" </group> </fitsexp> </group>)",
       "a bbbbbbbbbbbbbbb"},
  });
}

TEST(Printer, MalformedDocuments) {
  check({
      {"unknown group id", width(80), R"(<if#5:flat> "a" </if>)",
       "error: Invalid document: Encountered unknown group id #5. Ensure that the group with the id #5 exists and "
       "that the group is a parent of or comes before the element referring to it."},
      {"unknown group id in indent-if-breaks", width(80), R"(<ifbreaks#2> "a" </ifbreaks>)",
       "error: Invalid document: Encountered unknown group id #2. Ensure that the group with the id #2 exists and "
       "that the group is a parent of or comes before the element referring to it."},
      {"end group without a group", width(80), R"("a" </group>)",
       "error: Invalid document: End tag of kind Group without matching start tag."},
      {"group closed by an indent end", width(80), R"(<group> "a" </indent>)",
       "error: Invalid document: Expected end tag of kind Group but found Indent."},
      {"a fill item without its start tag", width(80), R"(<fill> <entry> "a" </entry> "b" </fill>)",
       "error: Invalid document: Expected start tag of kind Entry but found non-tag element."},
      {"a fill starting without an entry", width(80), R"(<fill> <group> </group> </fill>)",
       "error: Invalid document: Expected start tag of kind Entry but found start tag of kind Group."},
      {"a fill left open", width(80), R"(<fill> <entry> "a" </entry>)",
       "error: Invalid document: Expected end tag of kind Fill but found Fill."},
      {"a region left open at the end", width(80), R"(<indent> "a")",
       "error: Invalid document: Expected end tag of kind Indent but found Indent."},
      {"a variant without its start tag", width(80), R"(<group> "a" </group>)", "a"},
  });
  // A best-fitting element whose variants do not start with their tag.
  std::vector<E> variants = build_document(R"("a" <bfe> "b" </bfe> <bfe> "c" </bfe>)");
  std::vector<E> document;
  document.push_back(E::best_fitting(std::move(variants), vesk::BestFittingMode::FirstLineFits));
  auto printed = vesk::print_document(document, "", width(80), 0);
  ASSERT_FALSE(printed.has_value());
  EXPECT_EQ(vesk::display_text(printed.error()),
            "Invalid document: Expected start tag of kind BestFittingEntry but found non-tag element.");
}

// Prints on one thread share kept storage; nothing of one print may reach
// the next: recorded group modes, pending line suffixes, the text written.
TEST(Printer, PrintsInARowStartFromNothing) {
  const std::string long_text(20000, 'x');
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(print(R"(<group#5> "a" </group> <if#5:flat> "F" </if> <suffix:0> " # c" </suffix> "b")", width(80)),
              "aFb # c");
    // Group 5 was recorded by the print before; here it is unknown.
    EXPECT_EQ(print(R"(<if#5:flat> "a" </if>)", width(80)),
              "error: Invalid document: Encountered unknown group id #5. Ensure that the group with the id #5 "
              "exists and that the group is a parent of or comes before the element referring to it.");
    // A failed print leaves a suffix pending and a group open.
    EXPECT_EQ(print(R"(<suffix:0> " # c" </suffix> <group> "a")", width(80)),
              "error: Invalid document: Expected end tag of kind Group but found Group.");
    EXPECT_EQ(print(R"("b")", width(80)), "b");
    // Texts longer than the kept output leave with their own storage.
    const std::string printed = print("\"" + long_text + "\"", width(80));
    EXPECT_EQ(printed, long_text);
    EXPECT_EQ(print(R"("c")", width(80)), "c");
  }
}

// Outputs taken with their storage get it in a few sizes, so that one
// released before the next print can serve an output of about the same
// length as it is.
TEST(Printer, OutputsOfAboutTheSameLengthTakeStorageOfOneSize) {
  auto print_text = [](size_t length, size_t capacity) {
    const std::string text(length, 'x');
    const std::vector<E> document{E::owned_text(text, vesk::TextWidth::of(length))};
    auto printed = vesk::print_document(document, "", width(80), capacity);
    EXPECT_TRUE(printed.has_value() && printed->code == text) << length;
    return printed.has_value() ? printed->code.capacity() : 0;
  };
  const size_t first = print_text(20000, 20000);
  EXPECT_GE(first, 20000u);
  EXPECT_EQ(print_text(23000, 23000), first);
  EXPECT_EQ(print_text(18000, 18000), first);
  // Grown from a capacity too small, too.
  EXPECT_EQ(print_text(21000, 0), first);
  EXPECT_GT(print_text(60000, 60000), first);
}

TEST(DocumentStorage, RecycledStorageComesBackEmpty) {
  std::vector<E> document = vesk::take_document_storage(100);
  EXPECT_GE(document.capacity(), 100u);
  document.push_back(E::owned_text(std::string(40, 'a'), vesk::TextWidth::from_raw(40)));
  document.push_back(E::static_text("b"));
  const E* storage = document.data();
  vesk::recycle_document_storage(std::move(document));
  std::vector<E> again = vesk::take_document_storage(10);
  EXPECT_TRUE(again.empty());
  EXPECT_EQ(again.data(), storage);
  // Large storage is not kept.
  std::vector<E> large = vesk::take_document_storage(100000);
  vesk::recycle_document_storage(std::move(large));
  EXPECT_LT(vesk::take_document_storage(0).capacity(), 100000u);
}

// Expand propagation.

std::vector<GroupMode> group_modes(const std::vector<E>& document) {
  std::vector<GroupMode> modes;
  std::vector<std::span<const E>> walk{document};
  while (!walk.empty()) {
    std::span<const E> elements = walk.back();
    walk.pop_back();
    for (const E& e : elements) {
      if (e.is_start(vesk::TagKind::Group)) modes.push_back(e.group_mode());
      if (e.is(vesk::ElementKind::Shared)) walk.push_back(e.shared_elements());
    }
  }
  return modes;
}

TEST(PropagateExpand, MarksGroupsThatMustBreak) {
  using M = GroupMode;
  const struct {
    const char* name;
    const char* notation;
    std::vector<M> modes;
  } cases[] = {
      {"a hard line marks the inner and the outer group", R"(<group> "a" <group> "b" hard "c" </group> </group>)",
       {M::ExpandedByContent, M::ExpandedByContent}},
      {"a best fitting with a hard line in its last variant", R"(<group> { "a" | "b" hard "c" } </group>)", {M::Flat}},
      {"a group written expanded keeps its mode", R"(<group> <group!> "a" hard </group> </group>)",
       {M::ExpandedByContent, M::Expand}},
      {"text spanning lines", R"(<group> o"a\nb" </group> <group> "c" </group>)", {M::ExpandedByContent, M::Flat}},
      {"expand enclosing marks only the innermost group directly", R"(<group> <group> expand </group> </group>)",
       {M::ExpandedByContent, M::ExpandedByContent}},
      {"a break inside a line suffix still marks the group", R"(<group> <suffix:0> hard </suffix> </group>)",
       {M::ExpandedByContent}},
      {"best-fit parenthesize: breaks inside do not count outside",
       R"(<group> <bfp#1> <group> "a" hard </group> </bfp> </group>)", {M::Flat, M::ExpandedByContent}},
      {"a multi-line text outside any group marks nothing", R"(o"a\nb" <group> "c" </group>)", {M::Flat}},
  };
  for (const auto& c : cases) {
    std::vector<E> document = build_document(c.notation);
    vesk::propagate_expand(document);
    EXPECT_EQ(group_modes(document), c.modes) << c.name;
  }
}

TEST(PropagateExpand, FitsExpandedTakesTheMarkInsteadOfTheGroup) {
  std::vector<E> document = build_document(R"(<group> <fitsexp> "a" hard </fitsexp> line "b" </group>)");
  vesk::propagate_expand(document);
  EXPECT_EQ(document[0].group_mode(), GroupMode::Flat);
  EXPECT_TRUE(document[1].propagate_expand());
}

TEST(PropagateExpand, ASharedListIsWalkedOnceAndMarksEveryUse) {
  vesk::SharedElements shared(build_document(R"(<group> "a" </group> hard)"));
  std::vector<E> document = build_document(R"(<group> </group> <group> </group>)");
  document.insert(document.begin() + 1, E::shared(shared));
  document.insert(document.begin() + 4, E::shared(shared));
  EXPECT_EQ(vesk::propagate_expand(document), 1u);
  EXPECT_EQ(document[0].group_mode(), GroupMode::ExpandedByContent);
  EXPECT_EQ(document[3].group_mode(), GroupMode::ExpandedByContent);
  EXPECT_EQ(shared.elements()[0].group_mode(), GroupMode::Flat);
}

using vesk_test::plain_contents;

// A document of a few thousand elements that mixes, at random but nested
// properly, everything the expand pass looks at: groups written flat and
// expanded, hard and soft lines, text on one line and spanning lines,
// expand-enclosing marks, fits-expanded and best-fit-parenthesize regions,
// shared lists with and without breaks, best-fitting elements, and the
// elements it passes over.
std::vector<E> mixed_document(uint32_t seed) {
  std::mt19937 random(seed);
  const vesk::SharedElements breaking(build_document(R"(<group> "a" </group> hard)"));
  const vesk::SharedElements flat(build_document(R"(<group> "a" line "b" </group>)"));
  std::vector<E> out;
  std::vector<vesk::TagKind> open;
  uint32_t ids = 0;
  for (int i = 0; i < 4000; ++i) {
    const uint32_t pick = random() % 16;
    if (pick == 0 || pick == 1) {
      const GroupMode mode = random() % 8 == 0 ? GroupMode::Expand : GroupMode::Flat;
      const auto id = random() % 8 == 0 ? static_cast<vesk::GroupId>(++ids) : vesk::GroupId::None;
      out.push_back(E::start_group(id, mode));
      open.push_back(vesk::TagKind::Group);
    } else if ((pick == 2 || pick == 3) && !open.empty()) {
      out.push_back(E::end(open.back()));
      open.pop_back();
    } else if (pick == 4 && random() % 4 == 0) {
      out.push_back(E::line(random() % 2 == 0 ? vesk::LineMode::Hard : vesk::LineMode::Empty));
    } else if (pick == 5) {
      out.push_back(E::line(random() % 2 == 0 ? vesk::LineMode::Soft : vesk::LineMode::SpaceOrBreak));
    } else if (pick == 6) {
      const bool spans = random() % 16 == 0;
      out.push_back(E::owned_text(spans ? "a\nb" : "token", spans ? vesk::TextWidth::spans_lines()
                                                                  : vesk::TextWidth::of(5)));
    } else if (pick == 7 && random() % 8 == 0) {
      out.push_back(E::expand_enclosing());
    } else if (pick == 8 && random() % 4 == 0) {
      out.push_back(E::start_fits_expanded(std::nullopt, false));
      open.push_back(vesk::TagKind::FitsExpanded);
    } else if (pick == 9 && random() % 4 == 0) {
      out.push_back(E::start_best_fit_parenthesize(vesk::GroupId::None));
      open.push_back(vesk::TagKind::BestFitParenthesize);
    } else if (pick == 10 && random() % 4 == 0) {
      out.push_back(E::shared(random() % 2 == 0 ? breaking : flat));
    } else if (pick == 11 && random() % 8 == 0) {
      out.push_back(build_document(R"({ <group> "a" </group> | <group> "a" hard </group> })")[0]);
    } else if (pick == 12) {
      out.push_back(E::start(vesk::TagKind::Indent));
      open.push_back(vesk::TagKind::Indent);
    } else if (pick == 13 && random() % 4 == 0) {
      const std::vector<E> suffix = build_document(R"(<suffix:0> "# c" </suffix> @7)");
      out.insert(out.end(), suffix.begin(), suffix.end());
    } else {
      out.push_back(E::space());
    }
  }
  while (!open.empty()) {
    out.push_back(E::end(open.back()));
    open.pop_back();
  }
  return out;
}

// The paths of the expand pass that this processor runs, the portable one
// first.
std::vector<vesk::expand_paths::Function> expand_paths_here() {
  std::vector<vesk::expand_paths::Function> paths;
  for (const vesk_test::ExpandPath& path : vesk_test::expand_paths())
    if (path.run != nullptr) paths.push_back(path.run);
  return paths;
}

// Each vector path, and the portable one without its read-ahead, against the
// portable one; a path this processor lacks is reported as skipped.
class PropagateExpandPath : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    path_ = vesk_test::expand_path(GetParam());
    if (path_ == nullptr) GTEST_SKIP() << "this processor has no " << GetParam() << " path";
  }
  vesk::expand_paths::Function path_ = nullptr;
};

TEST_P(PropagateExpandPath, MarksAndMeasuresAsThePortablePathOnRandomDocuments) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    // Built twice, with lists of their own: the pass marks in place.
    std::vector<E> one = mixed_document(seed);
    std::vector<E> other = mixed_document(seed);
    EXPECT_EQ(vesk::expand_paths::portable(one), path_(other)) << "seed " << seed;
    const std::string dump = vesk::dump_document(one);
    EXPECT_EQ(dump, vesk::dump_document(other)) << "seed " << seed;
    EXPECT_NE(dump.find("ExpandedByContent"), std::string::npos) << "seed " << seed;
    EXPECT_EQ(plain_contents(one), plain_contents(other)) << "seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Vector, PropagateExpandPath, testing::ValuesIn(vesk_test::compared_path_names()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(PropagateExpand, PassesOverIdleBreaksOnlyWhileTheyChangeNothing) {
  // After a break at the top of a long sequence, further breaks and line
  // suffixes there change nothing and the pass may skip them; each case
  // must then mark as it does on its own, where every element is visited.
  const char* cases[] = {
      R"(<group> "a" hard </group>)",
      R"(<group> hard <group> "b" hard </group> </group>)",
      R"(<group> hard <suffix:0> "#" </suffix> </group> <group> "c" </group>)",
      R"(<group> "a" <suffix:0> "#" </suffix> </group> <group> "b" expand </group>)",
      R"(<group> hard </group> <group> "x" <suffix:0> "#" </suffix> </group>)",
      R"(<fitsexp> "a" hard </fitsexp> <group> "b" </group>)",
      R"(<group#3> "a" </group> <cgroup#3:flat!> hard </cgroup> <cgroup#3:flat> expand </cgroup>)",
      R"(<bfp> <group> "a" hard </group> hard </bfp> <group> "c" o"d\ne" </group>)",
      R"({ <group> "a" </group> | <group> "a" hard </group> } <group> "b" hard </group>)",
      R"(<group> "a" flush </group> <group> <group> "a" </group> <if:flat> "b" </if> </group>)",
  };
  std::string padding = "hard";
  for (int i = 0; i < 70; ++i) padding += " _";
  const std::vector<vesk::expand_paths::Function> paths = expand_paths_here();
  for (const char* notation : cases) {
    std::vector<E> alone = build_document(notation);
    ASSERT_LT(alone.size(), 64u) << notation;
    vesk::expand_paths::portable(alone);
    const std::string expected = vesk::dump_document(alone);
    for (const auto path : paths) {
      std::vector<E> padded = build_document(padding + " " + notation);
      path(padded);
      const std::string dump = vesk::dump_document(padded);
      ASSERT_GE(dump.size(), expected.size()) << notation;
      EXPECT_EQ(dump.substr(dump.size() - expected.size()), expected) << notation;
      EXPECT_EQ(plain_contents(padded), plain_contents(alone)) << notation;
    }
  }
}

// Plain group content: the pass records its span and flat width in the start
// tag, so that the printer can measure it without reading it.

TEST(PropagateExpand, RecordsTheSpanAndFlatWidthOfPlainGroupContent) {
  using Plain = std::pair<uint32_t, uint32_t>;  // span, width; 0, 0 when not plain
  const struct {
    const char* name;
    const char* notation;
    std::vector<Plain> groups;  // in the order of their start tags
  } cases[] = {
      {"text, spaces and lines", R"(<group> "ab" _ "c" line soft @3 </group>)", {{7, 5}}},
      {"nested groups and indents count",
       R"(<group> "a" <group> "bb" </group> <indent> line o"ç" </indent> </group>)", {{9, 5}, {2, 2}}},
      {"a nested group with an id: only the inner one", R"(<group> "a" <group#2> "b" </group> </group>)",
       {{0, 0}, {2, 1}}},
      {"a line suffix", R"(<group> "a" <suffix:0> "#" </suffix> </group>)", {{0, 0}}},
      {"conditional content", R"(<group> <if:flat> "a" </if> </group>)", {{0, 0}}},
      {"an indent if a group breaks", R"(<group#1> <ifbreaks#1> "a" </ifbreaks> </group>)", {{0, 0}}},
      {"a shared list", R"(<group> [ "a" ] </group>)", {{0, 0}}},
      {"a best-fitting element; its variants' groups are plain",
       R"(<group> { <group> "a" </group> | "b" } </group>)", {{0, 0}}},
      {"flushed line suffixes", R"(<group> "a" flush </group>)", {{0, 0}}},
      {"a fits-expanded region", R"(<group> <fitsexp> "a" </fitsexp> </group>)", {{0, 0}}},
      {"tags that do not balance", R"(<group> <indent> "a" </group> </indent>)", {{0, 0}}},
      {"an empty group", R"(<group> </group>)", {{1, 0}}},
  };
  for (const auto& c : cases) {
    std::vector<E> document = build_document(c.notation);
    vesk::propagate_expand(document);
    std::vector<Plain> groups;
    for (const E& e : document)
      if (e.is_start(vesk::TagKind::Group)) groups.emplace_back(e.flat_content_span(), e.flat_content_width());
    EXPECT_EQ(groups, c.groups) << c.name;
  }
  // In a best-fitting element's variants.
  std::vector<E> variants = build_document(R"(<group> { <group> "a" _ "b" </group> | "b" } </group>)");
  vesk::propagate_expand(variants);
  EXPECT_EQ(variants[1].variants()[1].flat_content_span(), 4u);
  EXPECT_EQ(variants[1].variants()[1].flat_content_width(), 3u);
  // A copy of a tag is not where the pass found its content.
  const E copy = variants[0];
  EXPECT_EQ(copy.flat_content_span(), 0u);
}

TEST(PropagateExpand, GroupsInsideOneWindowMarkAndMeasureAsWhenWalked) {
  // Each case stands in a long sequence, at offsets that put it inside one
  // 64-element window, across two, and at a window's end; the marks and
  // plain contents must be those of the case walked alone, element by
  // element, on every path.
  const char* cases[] = {
      R"(<group> "a" _ "b" </group> <group> </group>)",
      R"(<group> "a" <group> "b" </group> line <group> "c" </group> </group>)",
      R"(<group> "a" <group#2> "b" </group> </group>)",
      R"(<group> <group!> "a" </group> </group> <group> "b" </group>)",
      R"(<group> <indent> "a" </group> </indent> <group> "b" </group>)",
      R"(<group> <group> <indent> "a" </group> </indent> </group>)",
      R"(<group> <group> "a" <suffix:0> "#" </suffix> </group> "b" </group>)",
      R"(<group> <group> "a" hard </group> <group> "b" </group> </group>)",
      R"(<fitsexp> <group> "a" </group> hard </fitsexp> <group> <group> o"a\nb" </group> </group>)",
      R"(<cgroup#3:flat> <group> "a" </group> </cgroup> <bfp> <group> "b" </group> hard </bfp>)",
  };
  const std::vector<vesk::expand_paths::Function> paths = expand_paths_here();
  for (const char* notation : cases) {
    std::vector<E> alone = build_document(notation);
    ASSERT_LT(alone.size(), 32u) << notation;
    vesk::expand_paths::portable(alone);
    const std::string expected = vesk::dump_document(alone);
    for (const size_t lead : {70u, 100u, 120u, 127u}) {
      std::string padding = "hard";
      for (size_t i = 1; i < lead; ++i) padding += " _";
      for (const auto path : paths) {
        std::vector<E> padded = build_document(padding + " " + notation + " hard _ _ _ _ _ _ _ _");
        // Twice: a second walk finds what the first recorded.
        for (int walk = 0; walk < 2; ++walk) {
          path(padded);
          // (In place: a copy of a tag carries no plain content.)
          const std::span<const E> tail = std::span<const E>(padded).subspan(lead, padded.size() - lead - 9);
          EXPECT_EQ(vesk::dump_document(tail), expected) << notation << " after " << lead;
          EXPECT_EQ(plain_contents(tail), plain_contents(alone)) << notation << " after " << lead;
        }
      }
    }
  }
}

TEST(PropagateExpand, SumsPlainContentAcrossWindowsOnEveryPath) {
  // Groups that start at many offsets of the 64-element windows the pass
  // classifies at once, with content of under one to over three windows.
  struct Expected {
    size_t start;
    uint32_t span;
    uint32_t width;
  };
  std::vector<E> document;
  std::vector<Expected> expected;
  for (size_t lead = 0; lead < 70; lead += 3) {
    for (size_t i = 0; i < lead; ++i) document.push_back(E::space());
    const size_t texts = 20 + lead * 3;
    expected.push_back({document.size(), static_cast<uint32_t>(texts + 1), 0});
    document.push_back(E::start_group(vesk::GroupId::None, GroupMode::Flat));
    for (size_t i = 0; i < texts; ++i) {
      document.push_back(i % 2 == 0 ? E::static_text("abc") : E::line(vesk::LineMode::SpaceOrBreak));
      expected.back().width += i % 2 == 0 ? 3 : 1;
    }
    document.push_back(E::end(vesk::TagKind::Group));
  }
  const std::vector<vesk::expand_paths::Function> paths = expand_paths_here();
  for (const auto path : paths) {
    std::vector<E> walked = document;
    path(walked);
    for (const Expected& group : expected) {
      EXPECT_EQ(walked[group.start].flat_content_span(), group.span) << "group at " << group.start;
      EXPECT_EQ(walked[group.start].flat_content_width(), group.width) << "group at " << group.start;
    }
  }
}

TEST(PropagateExpand, SumsVeryWideTextsExactlyAndSaturates) {
  // Texts of 2^26 columns and more, in a group inside one window or across
  // two: the group's width is exact up to 2^32 - 1 columns and saturates
  // there, on every path.
  const struct {
    std::vector<uint64_t> widths;  // of the texts, a `SpaceOrBreak` line between each two
    uint32_t width;
  } cases[] = {
      {{(uint64_t{1} << 26) - 1, (uint64_t{1} << 26) - 1, 3}, 2 * ((uint32_t{1} << 26) - 1) + 3 + 2},
      {{uint64_t{1} << 26, 5}, (uint32_t{1} << 26) + 5 + 1},
      {{uint64_t{1} << 31, (uint64_t{1} << 31) - 3, 1}, UINT32_MAX},
      {{uint64_t{1} << 31, uint64_t{1} << 31}, UINT32_MAX},
  };
  const std::vector<vesk::expand_paths::Function> paths = expand_paths_here();
  for (const auto& c : cases) {
    for (const size_t lead : {0u, 20u, 62u, 130u}) {
      std::vector<E> document;
      for (size_t i = 0; i < lead; ++i) document.push_back(E::space());
      document.push_back(E::start_group(vesk::GroupId::None, GroupMode::Flat));
      for (size_t i = 0; i < c.widths.size(); ++i) {
        if (i > 0) document.push_back(E::line(vesk::LineMode::SpaceOrBreak));
        document.push_back(E::owned_text("w", vesk::TextWidth::of(c.widths[i])));
      }
      document.push_back(E::end(vesk::TagKind::Group));
      while (document.size() < 256) document.push_back(E::static_text("ab"));
      for (const auto path : paths) {
        std::vector<E> walked = document;
        path(walked);
        EXPECT_EQ(walked[lead].flat_content_span(), 2 * c.widths.size()) << "lead " << lead;
        EXPECT_EQ(walked[lead].flat_content_width(), c.width) << "lead " << lead << ", first width " << c.widths[0];
      }
    }
  }
}

TEST(PropagateExpand, AStartTagKeepsNoPlainContentFromAnEarlierWalk) {
  // A start tag moved out of a walked document carries the plain content
  // found there; walked where its content is not plain, or where the group
  // never ends, it must hold none, and where it is plain, the new content.
  using Plain = std::pair<uint32_t, uint32_t>;
  const struct {
    const char* notation;  // begins with the group start tag that is replaced
    Plain plain;
  } cases[] = {
      {R"(<group> "a" <suffix:0> "#" </suffix> </group>)", {0, 0}},
      {R"(<group> <indent> "a" </group> </indent>)", {0, 0}},
      {R"(<group> "a" _ "b")", {0, 0}},
      {R"(<group> "a" <group#2> "b" </group> </group>)", {0, 0}},
      {R"(<group> "abc" </group>)", {2, 3}},
  };
  const std::vector<vesk::expand_paths::Function> paths = expand_paths_here();
  for (const auto& c : cases) {
    for (const size_t lead : {0u, 30u, 100u}) {
      for (const auto path : paths) {
        std::vector<E> earlier = build_document(R"(<group> "a" _ "b" </group>)");
        path(earlier);
        ASSERT_EQ(earlier[0].flat_content_span(), 4u);
        std::vector<E> document(lead, E::space());
        std::vector<E> rest = build_document(c.notation);
        rest[0] = std::move(earlier[0]);
        for (E& e : rest) document.push_back(std::move(e));
        for (int i = 0; i < 100; ++i) document.push_back(E::static_text("ab"));
        path(document);
        EXPECT_EQ(Plain(document[lead].flat_content_span(), document[lead].flat_content_width()), c.plain)
            << c.notation << " after " << lead;
      }
    }
  }
}

TEST(PropagateExpand, GroupsWhoseNestedContentLiesWindowsAhead) {
  // An outer group whose first nested group starts from a few elements to
  // over two windows after it, and a nested group that a hard line (in some
  // of them) expands: the pass looks ahead from a group's start tag past the
  // elements it does not visit, into later windows.
  for (size_t lead = 0; lead < 150; lead += 7) {
    for (const bool hard : {false, true}) {
      std::vector<E> document;
      for (size_t i = 0; i < lead % 64; ++i) document.push_back(E::space());
      const size_t outer = document.size();
      document.push_back(E::start_group(vesk::GroupId::None, GroupMode::Flat));
      uint32_t outer_width = 0;
      for (size_t i = 0; i < lead; ++i) {
        document.push_back(i % 2 == 0 ? E::static_text("ab") : E::line(vesk::LineMode::SpaceOrBreak));
        outer_width += i % 2 == 0 ? 2 : 1;
      }
      const size_t inner = document.size();
      document.push_back(E::start_group(vesk::GroupId::None, GroupMode::Flat));
      document.push_back(E::static_text("cde"));
      if (hard) document.push_back(E::line(vesk::LineMode::Hard));
      document.push_back(E::end(vesk::TagKind::Group));
      document.push_back(E::static_text("f"));
      document.push_back(E::end(vesk::TagKind::Group));
      // A group after the outer one, for what the walk does next.
      const size_t after = document.size();
      document.push_back(E::start_group(vesk::GroupId::None, GroupMode::Flat));
      document.push_back(E::static_text("g"));
      document.push_back(E::end(vesk::TagKind::Group));
      outer_width += 3 + 1;
      const std::vector<vesk::expand_paths::Function> paths = expand_paths_here();
      for (const auto path : paths) {
        std::vector<E> walked = document;
        path(walked);
        const std::string where = "lead " + std::to_string(lead) + (hard ? " with a hard line" : "");
        const GroupMode mode = hard ? GroupMode::ExpandedByContent : GroupMode::Flat;
        EXPECT_EQ(walked[outer].group_mode(), mode) << where;
        EXPECT_EQ(walked[inner].group_mode(), mode) << where;
        EXPECT_EQ(walked[after].group_mode(), GroupMode::Flat) << where;
        EXPECT_EQ(walked[outer].flat_content_span(), after - 1 - outer) << where;
        EXPECT_EQ(walked[outer].flat_content_width(), outer_width) << where;
        EXPECT_EQ(walked[inner].flat_content_span(), hard ? 3u : 2u) << where;
        EXPECT_EQ(walked[inner].flat_content_width(), 3u) << where;
        EXPECT_EQ(walked[after].flat_content_span(), 2u) << where;
      }
    }
  }
}

// Depth: nothing recurses per nesting level.

// The printer takes plain group content (recorded by the pass) by its width
// and reads only what follows it on the line.

TEST(Printer, PlainGroupContentIsMeasuredByItsWidth) {
  check({
      {"exactly at the limit", width(10), R"(<group> "aaaa" line "bbbbb" </group>)", "aaaa bbbbb"},
      {"one column over the limit", width(10), R"(<group> "aaaa" line "bbbbbb" </group>)", "aaaa\nbbbbbb"},
      {"the rest of the line runs to the first line of a later group", width(7),
       R"(<group> "aa" line "b" </group> "bb" <group> "c" soft "d" </group>)", "aa bbbc\nd"},
      {"the rest of the line is too wide", width(6),
       R"(<group> "aa" line "b" </group> "bb" <group> "c" soft "d" </group>)", "aa\nbbbcd"},
      {"a group with an id inside content found to fit", width(20),
       R"(<group> "a" line <group#4> "b" line "c" </group> </group> <if#4:flat> "!" </if>)", "a b c!"},
      // After the group, an end tag returns to flat content, where a line
      // is a space: the line runs on to the hard line.
      {"the rest of the line in flat content after an end tag, fitting", width(8),
       R"(<group> <fitsexp> <group!> <group> "aa" line "bb" </group> </group> line "cc" </fitsexp> </group> hard)",
       "aa bb cc\n"},
      {"the rest of the line in flat content after an end tag, too wide", width(7),
       R"(<group> <fitsexp> <group!> <group> "aa" line "bb" </group> </group> line "cc" </fitsexp> </group> hard)",
       "aa\nbb cc\n"},
  });
}

TEST(Printer, PlainGroupContentPrintsAsWhenReadElementByElement) {
  // A copy of a document carries no recorded content (its shared lists keep
  // theirs): both must print the same.
  auto top_level_plain = [](const std::vector<E>& document) {
    size_t count = 0;
    for (const E& e : document) count += e.is_start(vesk::TagKind::Group) && e.flat_content_span() != 0;
    return count;
  };
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    std::vector<E> recorded = mixed_document(seed);
    vesk::propagate_expand(recorded);
    const std::vector<E> unrecorded = recorded;
    EXPECT_GT(top_level_plain(recorded), 0u) << "seed " << seed;
    ASSERT_EQ(top_level_plain(unrecorded), 0u) << "seed " << seed;
    for (const uint16_t line_width : {6, 20, 40, 80}) {
      auto with = vesk::print_document(recorded, "", width(line_width), 0);
      auto without = vesk::print_document(unrecorded, "", width(line_width), 0);
      ASSERT_EQ(with.has_value(), without.has_value()) << "seed " << seed << " width " << line_width;
      if (!with) continue;
      EXPECT_EQ(with->code, without->code) << "seed " << seed << " width " << line_width;
      EXPECT_EQ(with->source_markers, without->source_markers) << "seed " << seed << " width " << line_width;
    }
  }
}

// The rest of the line after a plain group is read as a measurement reads
// it: a group opened there in expanded mode (its expansion kept inside a
// fits-expanded region, so the enclosing group prints flat) measures its
// lines as line ends, even when the frame it opens in is flat.
TEST(Printer, PlainGroupModeReadsAnExpandedGroupOpenedInFlatContentExpanded) {
  for (const char* notation :
       {R"~(<group#3> "a" line <fitsexp#3:flat> <group!> <group> "c" line "d" </group> </group> )~"
        R"~(<group!> soft "xxxxxxxxxxxxxxxx" </group> </fitsexp> </group> hard)~",
        R"~(<group#3> "a" line <fitsexp#3:flat!> <group!> <group> "c" line "d" </group> </group> )~"
        R"~(<group!> soft "xxxxxxxxxxxxxxxx" </group> </fitsexp> </group> hard)~"}) {
    std::vector<E> recorded = build_document(notation);
    vesk::propagate_expand(recorded);
    const std::vector<E> unrecorded = recorded;
    auto with = vesk::print_document(recorded, "", width(10), 0);
    auto without = vesk::print_document(unrecorded, "", width(10), 0);
    ASSERT_TRUE(with.has_value() && without.has_value()) << notation;
    EXPECT_EQ(with->code, "a c d\nxxxxxxxxxxxxxxxx\n") << notation;
    EXPECT_EQ(without->code, with->code) << notation;
  }
}

// A plain group found to fit prints its content in one pass that pushes no
// frames: every element such content may hold, and everything that pass
// leaves to the element-by-element path, must come out as from a copy of the
// document, which carries no recorded content.
TEST(Printer, FlatPlainContentPrintsAsWhenReadElementByElement) {
  const std::string source = "abcdefghijklmnopqrstuvwxyz";
  std::string deep;  // plain content nested deeper than the pass keeps open
  for (int i = 0; i < 70; ++i) deep += "<group> \"(\" <indent> soft ";
  deep += "\"x\"";
  for (int i = 0; i < 70; ++i) deep += " </indent> soft \")\" </group>";
  deep += " hard";
  struct FlatCase {
    const char* name;
    std::string notation;
    const char* output;  // exactly, or an error's display text after "error: "
  };
  const std::vector<FlatCase> cases = {
      {"texts of every kind and length, spaces, lines and nested tags",
       R"~(<group> "f(" <indent> soft "" "12345678" line o"123456789" _ "1234567890123456789" line slice:2..5 )~"
       R"~(<align:2> <dedent> <group> o"a" soft o"bcdefghijklmnopqrstuvwxyz" </group> </dedent> </align> </indent> )~"
       R"~(soft ")" </group> "!" hard)~",
       "f(12345678 123456789 1234567890123456789 cdeabcdefghijklmnopqrstuvwxyz)!\n"},
      {"a fill and labels inside", R"~(<group> <fill> <entry> "a" </entry> <entry> line </entry> <entry> "b" </entry> </fill> )~"
       R"~(<label:3> "c" </label> </group> hard)~", "a bc\n"},
      {"a group with an id", R"~(<group#2> "a" line "b" </group> <if#2:flat> "+" </if> hard)~", "a b+\n"},
      {"inside a fitting group that is not plain",
       R"~(<group> [ "x" ] <group> "a" line <group> "b" soft "c" </group> </group> </group> hard)~", "xa bc\n"},
      {"a source marker deep inside", R"~(<group> "a" <group> "b" line <group> @3 "c" </group> </group> @4 </group> "d" hard)~",
       "ab cd\n"},
      {"a verbatim range inside", R"~(<group> "a" line <verbatim:2:3> "xyz" </verbatim> </group> hard)~", "a xyz\n"},
      {"nested deeper than the pass keeps", deep, nullptr},
      {"a mismatched end tag inside", R"~(<group> "a" <indent> "b" </align> <align:1> "c" </indent> </group> hard)~",
       "error: Invalid document: Expected end tag of kind Indent but found Align."},
      {"an end tag of a region opened before the group",
       R"~(<indent> <group> "a" </indent> <indent> "b" </group> </indent> hard)~",
       "error: Invalid document: Expected end tag of kind Group but found Indent."},
  };
  for (const FlatCase& c : cases) {
    std::vector<E> recorded = build_document(c.notation, source);
    vesk::propagate_expand(recorded);
    ASSERT_NE(recorded[0].flat_content_span() + recorded[1].flat_content_span(), 0u) << c.name;
    const std::vector<E> unrecorded = recorded;
    auto with = vesk::print_document(recorded, source, width(80), 0);
    auto without = vesk::print_document(unrecorded, source, width(80), 0);
    ASSERT_EQ(with.has_value(), without.has_value()) << c.name;
    if (!with) {
      EXPECT_EQ(vesk::display_text(with.error()), vesk::display_text(without.error())) << c.name;
      if (c.output != nullptr) {
        EXPECT_EQ("error: " + vesk::display_text(with.error()), c.output) << c.name;
      }
      continue;
    }
    if (c.output != nullptr) {
      EXPECT_EQ(with->code, c.output) << c.name;
    }
    EXPECT_EQ(with->code, without->code) << c.name;
    EXPECT_EQ(with->source_markers, without->source_markers) << c.name;
    EXPECT_EQ(with->verbatim_ranges, without->verbatim_ranges) << c.name;
  }
}

TEST(Printer, DeeplyNestedDocumentsPrintOnASmallStack) {
  tolvo_test::run_with_stack(256 * 1024, [] {
    constexpr int kDepth = 100000;
    std::vector<E> groups;
    groups.reserve(2 * kDepth + 3);
    for (int i = 0; i < kDepth; ++i) groups.push_back(E::start_group(vesk::GroupId::None, GroupMode::Flat));
    groups.push_back(E::static_text("a"));
    groups.push_back(E::line(vesk::LineMode::SpaceOrBreak));
    groups.push_back(E::static_text("b"));
    for (int i = 0; i < kDepth; ++i) groups.push_back(E::end(vesk::TagKind::Group));
    vesk::propagate_expand(groups);
    auto printed = vesk::print_document(groups, "", width(80), 0);
    ASSERT_TRUE(printed.has_value());
    EXPECT_EQ(printed->code, "a b");

    E nested = E::line(vesk::LineMode::Hard);
    for (int i = 0; i < 10000; ++i)
      nested = E::shared(vesk::SharedElements(
          {E::start_group(vesk::GroupId::None, GroupMode::Flat), E::static_text("x"), nested,
           E::end(vesk::TagKind::Group)}));
    std::vector<E> document{nested};
    vesk::propagate_expand(document);
    auto deep = vesk::print_document(document, "", width(80), 0);
    ASSERT_TRUE(deep.has_value());
    EXPECT_EQ(deep->code, std::string(10000, 'x') + "\n");
  });
}

TEST(DocumentDump, OneElementPerLineIndentedByRegion) {
  std::vector<E> document = build_document(
      R"(<group#2> "(" <indent> soft [ "a" _ ] </indent> </group> { "x" | o"y\nz" } <suffix:4> "#" </suffix>)");
  EXPECT_EQ(vesk::dump_document(document),
            "StartGroup(#2, Flat)\n"
            "  StaticText(\"(\")\n"
            "  StartIndent\n"
            "    Line(Soft)\n"
            "    Shared [\n"
            "      StaticText(\"a\")\n"
            "      Space\n"
            "    ]\n"
            "  EndIndent\n"
            "EndGroup\n"
            "BestFitting(FirstLineFits) [\n"
            "  StartBestFittingEntry\n"
            "    StaticText(\"x\")\n"
            "  EndBestFittingEntry\n"
            "  StartBestFittingEntry\n"
            "    OwnedText(\"y\\nz\", spans lines)\n"
            "  EndBestFittingEntry\n"
            "]\n"
            "StartLineSuffix(4)\n"
            "  StaticText(\"#\")\n"
            "EndLineSuffix\n");
}

}  // namespace
