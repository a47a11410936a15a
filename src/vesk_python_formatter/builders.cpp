// Parentheses-only groups and breaks, and breaking parentheses.
#include "vesk_python_formatter/builders.h"

namespace vesk {
namespace {

using E = FormatElement;

// Takes exactly one element and writes both tags around it, so callers cannot leave the
// conditional region open.
void write_conditional(PyFormatter& f, Condition condition, FormatElement content) {
  f.write_element(E::start_conditional_content(condition));
  f.write_element(std::move(content));
  f.write_element(E::end(TagKind::ConditionalContent));
}

// Names no group, so it tests the group directly around it. That lets both forms of the breaking
// parentheses share it, including the one whose group has no id.
constexpr Condition kWhenExpanded{GroupId::None, PrintMode::Expanded};

}  // namespace

void parenthesized_only_group_start(PyFormatter& f) {
  const NestingLevel level = f.context().node_level;
  if (level.tag == NestingLevel::Tag::InsideParentheses) {
    f.write_element(E::start_group(GroupId::None, GroupMode::Flat));
  } else if (level.tag == NestingLevel::Tag::Expression && level.group != GroupId::None) {
    // Ties the group to the optional-parentheses group of the level: it acts as a group only when
    // that one is expanded, which is when the parentheses are there to allow breaks.
    f.write_element(E::start_conditional_group({level.group, PrintMode::Expanded}, GroupMode::Flat));
  }
}

// Picks the closing tag from the node level as it is now, not from a record of what was opened.
// Content written in between must therefore restore the level it found, or the tags will not pair
// up.
void parenthesized_only_group_end(PyFormatter& f) {
  const NestingLevel level = f.context().node_level;
  if (level.tag == NestingLevel::Tag::InsideParentheses) {
    f.write_element(E::end(TagKind::Group));
  } else if (level.tag == NestingLevel::Tag::Expression && level.group != GroupId::None) {
    f.write_element(E::end(TagKind::ConditionalGroup));
  }
}

void parenthesized_only_line_break(PyFormatter& f, bool or_space) {
  const NestingLevel level = f.context().node_level;
  if (level.tag == NestingLevel::Tag::InsideParentheses) {
    f.write_element(E::line(or_space ? LineMode::SpaceOrBreak : LineMode::Soft));
  } else if (level.tag == NestingLevel::Tag::Expression && level.group != GroupId::None) {
    const Condition expanded{level.group, PrintMode::Expanded};
    // The two conditions are opposites on the same group, so exactly one takes effect: a breakable
    // space when expanded, a plain space when flat. The soft line below needs no flat twin because
    // it prints nothing when flat.
    if (or_space) {
      write_conditional(f, expanded, E::line(LineMode::SpaceOrBreak));
      write_conditional(f, {level.group, PrintMode::Flat}, E::space());
    } else {
      write_conditional(f, expanded, E::line(LineMode::Soft));
    }
  } else if (or_space) {
    // No parentheses enclose this place, so a line break here would end the Python statement; only
    // the space is kept.
    f.write_element(E::space());
  }
}

namespace detail {

void breaking_parentheses_open(PyFormatter& f, bool indent) {
  if (indent) {
    // The indent has to name the group it depends on, so this form needs a fresh id. With content
    // `x`, the flat group prints `x`; the broken one prints `(`, an indented `x` on its own line,
    // then `)`.
    const GroupId id = next_group_id(f.state_mut());
    f.write_element(E::start_group(id, GroupMode::Flat));
    write_conditional(f, kWhenExpanded, E::static_text("("));
    f.write_element(E::start_indent_if_group_breaks(id));
    f.write_element(E::line(LineMode::Soft));
  } else {
    f.write_element(E::start_group(GroupId::None, GroupMode::Flat));
    write_conditional(f, kWhenExpanded, E::static_text("("));
  }
}

// Must get the same `indent` value as the opening call, since it closes the tags that call wrote.
void breaking_parentheses_close(PyFormatter& f, bool indent) {
  if (indent) {
    // The indent ends before the line break, so `)` lands at the outer indentation rather than
    // under the content.
    f.write_element(E::end(TagKind::IndentIfGroupBreaks));
    f.write_element(E::line(LineMode::Soft));
  }
  write_conditional(f, kWhenExpanded, E::static_text(")"));
  f.write_element(E::end(TagKind::Group));
}

namespace {

FormatElement indent_break(IndentBreaks mode) {
  switch (mode) {
    case IndentBreaks::Soft:
      return E::line(LineMode::Soft);
    case IndentBreaks::Hard:
      return E::line(LineMode::Hard);
    // Covers both space-or-break modes; they differ only in whether the closing call writes a
    // line.
    default:
      return E::line(LineMode::SpaceOrBreak);
  }
}

}  // namespace

void indented_block_open(PyFormatter& f, IndentBreaks mode) {
  f.write_element(E::start(TagKind::Indent));
  // The break stands inside the indent so that the first line of content is indented too.
  // `indented_block` counts elements after this call, and drops these two again if the content
  // adds none.
  f.write_element(indent_break(mode));
}

void indented_block_close(PyFormatter& f, IndentBreaks mode) {
  f.write_element(E::end(TagKind::Indent));
  if (mode != IndentBreaks::SpaceOrBreakBefore) f.write_element(indent_break(mode));
}

}  // namespace detail

// Text without a carriage return comes back as a view of the input, which must then outlive the
// result. Otherwise `borrowed` stays empty and `owned` holds the text: "a\r\nb\rc" becomes
// "a\nb\nc".
NormalizedNewlines normalize_newlines(std::string_view text) {
  const size_t first = text.find('\r');
  if (first == std::string_view::npos) return {text, {}, false};
  NormalizedNewlines out{{}, std::string(text.substr(0, first)), true};
  // The result is never longer than the input, since each replacement keeps or shortens the
  // length, so one reservation is enough.
  out.owned.reserve(text.size());
  for (size_t i = first; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.owned += '\n';
      // Skips the second half of a "\r\n" pair, which would otherwise yield two line breaks.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.owned += text[i];
    }
  }
  return out;
}

FormatResult verbatim_text(PyFormatter& f, TextRange range) {
  // The length given here is that of the source range, before any "\r\n" shrinks to "\n".
  f.write_element(E::start_verbatim(2, range.length()));
  const std::string_view source = f.context().source;
  const SourceCodeSlice slice{range.start(), range.end()};
  const NormalizedNewlines text = normalize_newlines(source_code_slice_text(slice, source));
  const uint8_t tab = f.context().options.indent_width;
  // A slice refers to the source as it stands, carriage returns included, so changed text has to
  // be written as an owned copy.
  if (text.changed) {
    f.write_element(E::owned_text(text.owned, text_width(text.owned, tab)));
  } else {
    f.write_element(E::source_code_slice(slice, text_width(text.borrowed, tab)));
  }
  f.write_element(E::end(TagKind::Verbatim));
  return {};
}

}  // namespace vesk
