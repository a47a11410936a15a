// The comment writers and the parentheses-only builders, printed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vesk_formatter/printer/printer.h"
#include "vesk_formatter/propagate_expand.h"
#include "vesk_python_formatter/builders.h"
#include "vesk_python_formatter/comments/format.h"
#include "vesk_python_formatter/comments/placement.h"

namespace {

using vesk::FormatElement;
using vesk::FormatResult;
using vesk::NestingLevel;
using vesk::PyFormatter;
using vesk::SourceComment;
using E = FormatElement;

// A formatting run over `source` with no comments map.
struct FormatRun {
  // The members are initialised in their order of declaration, and each is built on the one
  // before: the buffer on the state, the formatter on the buffer. Reordering the declarations
  // would hand out references to members that do not exist yet.
  explicit FormatRun(std::string_view source, uint16_t width = 80) : state(context(source, width)), buffer(state), f(buffer) {}

  // Static because it runs in the initialiser list, before any member has been constructed.
  static vesk::PythonFormatContext context(std::string_view source, uint16_t width) {
    vesk::PythonFormatContext c;
    c.source = source;
    c.options.line_width = width;
    c.options.indent_width = 4;
    return c;
  }

  // Takes the elements out of the buffer, so a run is printed once. An error from the printer
  // becomes text, which makes the caller's comparison fail with the message visible.
  std::string print() {
    std::vector<E> document = buffer.take_elements();
    // Has to come before printing: it carries forced line breaks up to the enclosing groups, so
    // that a group with a hard break inside is not laid out flat.
    vesk::propagate_expand(document);
    auto printed = vesk::print_document(document, state.context.source, state.context.options.printer_options(), 0);
    return printed ? printed->code : "error: " + vesk::display_text(printed.error());
  }

  vesk::PyFormatState state;
  vesk::PyElementBuffer buffer;
  PyFormatter f;
};

// The comment covering the whole of `source` from `start`, up to the line end.
SourceComment comment_at(std::string_view source, vesk::TextSize start) {
  size_t end = source.find('\n', start);
  // A comment on the last line may have no line feed after it and then runs to the end of the
  // text.
  if (end == std::string_view::npos) end = source.size();
  // The position is worked out from the text before the comment, so tests that depend on
  // end-of-line or own-line behaviour choose it through their source string.
  const vesk::LinePosition position = vesk::comment_line_position(source, start);
  return SourceComment{{start, static_cast<vesk::TextSize>(end)}, position, false};
}

TEST(CommentWriters, NormalizedText) {
  // The borrowed column tells whether the result is still a slice of the source. Trimming at the
  // end keeps it one, as "# ok  " gives "# ok"; inserting or replacing a character needs new text.
  // The bytes C2 A0 are a no-break space in UTF-8: a single one after the hash is replaced by a
  // plain space, but before "type:" it is kept and a space is put in front. A tab does not count
  // as the space after the hash.
  const struct {
    const char* comment;
    const char* normalized;
    bool borrowed;
  } cases[] = {
      {"#comment", "# comment", false},
      {"#   comment", "#   comment", true},
      {"#!shebang", "#!shebang", true},
      {"#: marker", "#: marker", true},
      {"#", "#", true},
      {"#   ", "#", true},
      {"# ok  ", "# ok", true},
      {"#\xC2\xA0x", "# x", false},
      {"#\xC2\xA0\xC2\xA0x", "# \xC2\xA0x", false},
      {"#\xC2\xA0type: int", "# \xC2\xA0type: int", false},
      {"#\xC2\xA0 x", "#  x", false},
      {"#\tx", "# \tx", false},
  };
  for (const auto& c : cases) {
    const std::string_view source = c.comment;
    auto normalized = vesk::normalize_comment(comment_at(source, 0), source);
    ASSERT_TRUE(normalized.has_value()) << c.comment;
    EXPECT_EQ(normalized->text(), c.normalized) << c.comment;
    EXPECT_EQ(normalized->is_borrowed, c.borrowed) << c.comment;
  }
  const std::string_view no_hash = "x = 1";
  auto error = vesk::normalize_comment(comment_at(no_hash, 0), no_hash);
  // The text is read only after a success, and here the error only after a failure, since each
  // exists in just one of the two outcomes.
  ASSERT_FALSE(error.has_value());
  EXPECT_EQ(vesk::display_text(error.error()), "syntax error: Didn't find expected comment token `#`");
}

TEST(CommentWriters, ReservedWidthOfEndOfLineComments) {
  vesk::PythonFormatOptions options;
  // The width includes the two spaces that separate code from comment: 6 characters and 2 spaces
  // give 8.
  EXPECT_EQ(vesk::reserved_comment_width("# note", options), 8u);
  EXPECT_EQ(vesk::reserved_comment_width("# type: ignore", options), 0u);
  // The full text is 22 characters, so 24 with the two spaces. In the alternate layout below,
  // counting stops where the type comment begins, which leaves 6 and 2 again.
  EXPECT_EQ(vesk::reserved_comment_width("# note  # type: ignore", options), 24u);
  options.alternate_layout = 1;
  EXPECT_EQ(vesk::reserved_comment_width("# note  # type: ignore", options), 8u);
  EXPECT_EQ(vesk::reserved_comment_width("# type: ignore", options), 0u);
  EXPECT_EQ(vesk::reserved_comment_width("# note", options), 8u);
}

TEST(CommentWriters, EmptyLinesByNodeLevel) {
  // Four line breaks mean three empty lines in the source. Module level keeps at most two of them
  // in Python and one in a stub, a clause body keeps one, and inside expressions or parentheses
  // none survive. A single line break gives a plain hard line.
  const struct {
    NestingLevel level;
    vesk::SourceKind kind;
    uint32_t line_breaks;
    const char* written;
  } cases[] = {
      {NestingLevel::module_level(false), vesk::SourceKind::Python, 4, "EE"},
      {NestingLevel::module_level(false), vesk::SourceKind::Stub, 4, "E"},
      {NestingLevel::module_level(false), vesk::SourceKind::Python, 2, "E"},
      {NestingLevel::module_level(false), vesk::SourceKind::Python, 1, "H"},
      {NestingLevel::clause_body(), vesk::SourceKind::Python, 4, "E"},
      {NestingLevel::clause_body(), vesk::SourceKind::Python, 1, "H"},
      {NestingLevel::inside_parentheses(), vesk::SourceKind::Python, 4, "H"},
      {NestingLevel::expression(), vesk::SourceKind::Python, 3, "H"},
  };
  for (const auto& c : cases) {
    FormatRun run("");
    run.f.context_mut().node_level = c.level;
    run.f.context_mut().options.source_kind = c.kind;
    ASSERT_TRUE(vesk::empty_lines(run.f, c.line_breaks).has_value());
    std::string written;
    // Writes E for an empty line and H for any other element, so a wrong element type would also
    // show as H.
    for (const E& e : run.buffer.elements())
      written += e.is(vesk::ElementKind::Line) && e.line_mode() == vesk::LineMode::Empty ? "E" : "H";
    EXPECT_EQ(written, c.written) << c.line_breaks;
  }
}

TEST(CommentWriters, LeadingAndTrailingComments) {
  // Leading: each comment on its own line, with the empty lines after it.
  const std::string_view leading_source = "#a\n\n\n\n# b\nx\n";
  FormatRun leading(leading_source);
  // The first comment is followed by four line feeds, at offsets 2 to 5, so the second starts at
  // 6. Of the three empty lines between them two are printed, the limit at module level.
  const std::vector<SourceComment> leading_comments = {comment_at(leading_source, 0), comment_at(leading_source, 6)};
  ASSERT_TRUE(vesk::format_leading_comments(leading.f, leading_comments).has_value());
  leading.f.write_element(E::static_text("x"));
  EXPECT_EQ(leading.print(), "# a\n\n\n# b\nx");
  // The flags change even though the vector is const, so a caller that passes const comments still
  // finds them marked after the write.
  EXPECT_TRUE(leading_comments[0].formatted && leading_comments[1].formatted);

  // Trailing: the first at the end of the line, the second on its own line
  // with the empty line it had before it.
  const std::string_view trailing_source = "x  # a\n\n# b\n";
  FormatRun trailing(trailing_source);
  // Offset 3 follows code on the same line and offset 8 starts a line of its own, and this
  // difference selects the two layouts.
  const std::vector<SourceComment> trailing_comments = {comment_at(trailing_source, 3),
                                                        comment_at(trailing_source, 8)};
  trailing.f.write_element(E::static_text("x"));
  ASSERT_TRUE(vesk::format_trailing_comments(trailing.f, trailing_comments).has_value());
  // Ends the line of the last comment; without it y would not get a line of its own.
  trailing.f.write_element(E::line(vesk::LineMode::Hard));
  trailing.f.write_element(E::static_text("y"));
  EXPECT_EQ(trailing.print(), "x  # a\n\n# b\ny");
  // Formatted comments are not written again.
  FormatRun again(trailing_source);
  ASSERT_TRUE(vesk::format_trailing_comments(again.f, trailing_comments).has_value());
  EXPECT_TRUE(again.buffer.elements().empty());
}

TEST(CommentWriters, EndOfLineCommentReservesItsWidth) {
  // "aaaa bbbb" fits in 12 columns, but not with "  # note" after it.
  const std::string_view source = "# note";
  // The group takes 9 columns and the comment 8 more, so the flat line needs 17: too many for 12,
  // few enough for 20. Once broken, the last line "bbbb  # note" is exactly 12 wide and fits.
  for (const uint16_t width : {12, 20}) {
    FormatRun run(source, width);
    run.f.write_element(E::start_group(vesk::GroupId::None, vesk::GroupMode::Flat));
    run.f.write_element(E::static_text("aaaa"));
    run.f.write_element(E::line(vesk::LineMode::SpaceOrBreak));
    run.f.write_element(E::static_text("bbbb"));
    run.f.write_element(E::end(vesk::TagKind::Group));
    const SourceComment c = comment_at(source, 0);
    // The comment is written after the group has ended, yet its reserved width still counts when
    // the printer decides whether the group fits.
    ASSERT_TRUE(vesk::trailing_end_of_line_comment(run.f, c).has_value());
    EXPECT_EQ(run.print(), width == 12 ? "aaaa\nbbbb  # note" : "aaaa bbbb  # note");
  }
}

TEST(ParenthesesBuilders, LineBreaksAndGroupsByNodeLevel) {
  // Counts the elements written for one break at a given level. Outside parentheses a plain break
  // writes nothing, so no line can break where Python would end the statement.
  auto written = [](NestingLevel level, bool or_space) {
    FormatRun run("");
    run.f.context_mut().node_level = level;
    vesk::parenthesized_only_line_break(run.f, or_space);
    return run.buffer.elements().size();
  };
  EXPECT_EQ(written(NestingLevel::module_level(false), false), 0u);
  EXPECT_EQ(written(NestingLevel::module_level(false), true), 1u);  // a space
  EXPECT_EQ(written(NestingLevel::expression(), true), 1u);
  EXPECT_EQ(written(NestingLevel::inside_parentheses(), false), 1u);
  // With a group id the break depends on how that group is printed, so it is wrapped in a start
  // and an end element. The or-space form writes twice as many, for the two outcomes checked by
  // the loop below.
  EXPECT_EQ(written(NestingLevel::expression(vesk::GroupId{1}), false), 3u);
  EXPECT_EQ(written(NestingLevel::expression(vesk::GroupId{1}), true), 6u);

  // Inside an optional-parentheses group, the or-space break is a line break
  // when that group breaks and a space when it does not.
  for (const uint16_t width : {8, 40}) {
    FormatRun run("", width);
    // The same id has to go to the group start and to the node level, because the breaks find the
    // group they depend on through the level.
    const vesk::GroupId group = vesk::next_group_id(run.f.state_mut());
    run.f.write_element(E::start_group(group, vesk::GroupMode::Flat));
    run.f.context_mut().node_level = NestingLevel::expression(group);
    run.f.write_element(E::static_text("aaaa"));
    vesk::parenthesized_only_line_break(run.f, true);
    run.f.write_element(E::static_text("+"));
    vesk::parenthesized_only_line_break(run.f, true);
    run.f.write_element(E::static_text("bbbb"));
    run.f.write_element(E::end(vesk::TagKind::Group));
    EXPECT_EQ(run.print(), width == 8 ? "aaaa\n+\nbbbb" : "aaaa + bbbb");
  }
}

TEST(ParenthesesBuilders, BreakingParenthesesPrintOnlyWhenTheGroupBreaks) {
  // The flat result is 13 columns wide. At width 10 the outer group breaks, and the indented "aaaa
  // bbbb" would again reach column 13, so the inner group breaks as well and puts each word on its
  // own line.
  for (const uint16_t width : {10, 40}) {
    FormatRun run("", width);
    run.f.write_element(E::static_text("x = "));
    NestingLevel seen;
    // Records the level seen while the content runs, which differs from the level before and
    // after. The group start and end calls in here must stay paired around what they enclose.
    auto content = [&seen](PyFormatter& g) -> FormatResult {
      seen = g.context().node_level;
      vesk::parenthesized_only_group_start(g);
      g.write_element(E::static_text("aaaa"));
      vesk::parenthesized_only_line_break(g, true);
      g.write_element(E::static_text("bbbb"));
      vesk::parenthesized_only_group_end(g);
      return {};
    };
    ASSERT_TRUE(vesk::breaking_parentheses_group(run.f, content, true).has_value());
    EXPECT_EQ(seen, NestingLevel::inside_parentheses());
    EXPECT_EQ(run.f.context().node_level, NestingLevel::module_level(false));  // restored
    EXPECT_EQ(run.print(), width == 10 ? "x = (\n    aaaa\n    bbbb\n)" : "x = aaaa bbbb");
  }
  // A failing content still restores the node level.
  FormatRun run("");
  auto fails = [](PyFormatter&) -> FormatResult { return std::unexpected(vesk::FormatError::syntax_error("x")); };
  EXPECT_FALSE(vesk::breaking_parentheses_group(run.f, fails, false).has_value());
  EXPECT_EQ(run.f.context().node_level, NestingLevel::module_level(false));
}

TEST(Builders, IndentedBlock) {
  // The modes differ in what they put before and after the body when flat. SpaceOrBreak gives a
  // space on both sides, SpaceOrBreakBefore only in front, so "y" touches the body in the last
  // case. Hard breaks the lines even though the group starts out flat.
  const struct {
    vesk::IndentBreaks mode;
    const char* printed;
  } cases[] = {
      {vesk::IndentBreaks::Hard, "x:\n    body\ny"},
      {vesk::IndentBreaks::Soft, "x:bodyy"},
      {vesk::IndentBreaks::SpaceOrBreak, "x: body y"},
      {vesk::IndentBreaks::SpaceOrBreakBefore, "x: bodyy"},
  };
  // In a group that fits: the soft and space-or-break lines print flat.
  for (const auto& c : cases) {
    FormatRun run("");
    run.f.write_element(E::start_group(vesk::GroupId::None, vesk::GroupMode::Flat));
    run.f.write_element(E::static_text("x:"));
    auto body = [](PyFormatter& g) -> FormatResult { return g.write_fmt(E::static_text("body")); };
    ASSERT_TRUE(vesk::indented_block(run.f, body, c.mode).has_value());
    run.f.write_element(E::static_text("y"));
    run.f.write_element(E::end(vesk::TagKind::Group));
    EXPECT_EQ(run.print(), c.printed);
  }
  // A body that writes nothing leaves no trace: neither the indent nor the hard line breaks around
  // it may appear.
  FormatRun empty("");
  auto nothing = [](PyFormatter&) -> FormatResult { return {}; };
  ASSERT_TRUE(vesk::indented_block(empty.f, nothing, vesk::IndentBreaks::Hard).has_value());
  EXPECT_TRUE(empty.buffer.elements().empty());
}

TEST(Builders, NewlinesAndVerbatimText) {
  EXPECT_FALSE(vesk::normalize_newlines("a\nb").changed);
  // A carriage return with a line feed counts as one line end and a lone carriage return as
  // another, so the five characters of line ends after "a", "b" and "c" do not turn into extra
  // empty lines.
  EXPECT_EQ(vesk::normalize_newlines("a\r\nb\rc\n\r\n").text(), "a\nb\nc\n\n");
  const std::string_view source = "x = [1,\r\n     2]\n";
  FormatRun run(source);
  run.f.write_element(E::static_text("> "));
  // The range ends at 16, right after the closing bracket, and so leaves out the last line feed.
  // It spans a carriage return, which the printed code must not contain.
  ASSERT_TRUE(vesk::verbatim_text(run.f, vesk::TextRange(0, 16)).has_value());
  // Printed by hand instead of through print(), which returns only the code and would lose the
  // verbatim ranges.
  std::vector<E> document = run.buffer.take_elements();
  auto printed = vesk::print_document(document, source, run.state.context.options.printer_options(), 0);
  ASSERT_TRUE(printed.has_value());
  EXPECT_EQ(printed->code, "> x = [1,\n     2]");
  ASSERT_EQ(printed->verbatim_ranges.size(), 1u);
  EXPECT_EQ(printed->verbatim_ranges[0], vesk::TextRange(2, 18));
}

}  // namespace
