// Parentheses-only groups and breaks, and breaking parentheses.
#include "vesk_python_formatter/builders.h"

namespace vesk {
namespace {

using E = FormatElement;

void write_conditional(PyFormatter& f, Condition condition, FormatElement content) {
  f.write_element(E::start_conditional_content(condition));
  f.write_element(std::move(content));
  f.write_element(E::end(TagKind::ConditionalContent));
}

constexpr Condition kWhenExpanded{GroupId::None, PrintMode::Expanded};

}  // namespace

void parenthesized_only_group_start(PyFormatter& f) {
  const NestingLevel level = f.context().node_level;
  if (level.tag == NestingLevel::Tag::InsideParentheses) {
    f.write_element(E::start_group(GroupId::None, GroupMode::Flat));
  } else if (level.tag == NestingLevel::Tag::Expression && level.group != GroupId::None) {
    f.write_element(E::start_conditional_group({level.group, PrintMode::Expanded}, GroupMode::Flat));
  }
}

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
    if (or_space) {
      write_conditional(f, expanded, E::line(LineMode::SpaceOrBreak));
      write_conditional(f, {level.group, PrintMode::Flat}, E::space());
    } else {
      write_conditional(f, expanded, E::line(LineMode::Soft));
    }
  } else if (or_space) {
    f.write_element(E::space());
  }
}

namespace detail {

void breaking_parentheses_open(PyFormatter& f, bool indent) {
  if (indent) {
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

void breaking_parentheses_close(PyFormatter& f, bool indent) {
  if (indent) {
    f.write_element(E::end(TagKind::IndentIfGroupBreaks));
    f.write_element(E::line(LineMode::Soft));
  }
  write_conditional(f, kWhenExpanded, E::static_text(")"));
  f.write_element(E::end(TagKind::Group));
}

}  // namespace detail

}  // namespace vesk
