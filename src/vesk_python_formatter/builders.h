// Groups and line breaks that are live only inside parentheses, and
// parentheses that print only when their group breaks.
//
// Python breaks an expression across lines only inside brackets, so what
// these builders write depends on the node level of the context: at statement
// level and in an expression without an optional-parentheses group they write
// no group and no break; inside an optional-parentheses group G they write
// content conditional on G; inside parentheses they write plain groups and
// breaks.
#pragma once

#include "vesk_python_formatter/context.h"
#include "vesk_support/try.h"

namespace vesk {

/// The opening tag of a parentheses-only group at the current node level
/// (none at statement level or without a group).
void parenthesized_only_group_start(PyFormatter& f);
/// The closing tag that `parenthesized_only_group_start` opened, read again
/// from the node level.
void parenthesized_only_group_end(PyFormatter& f);

/// Writes `content` as a group only where parentheses enclose it.
template <class Content>
FormatResult parenthesized_only_group(PyFormatter& f, const Content& content) {
  parenthesized_only_group_start(f);
  TOLVO_TRY_VOID(f.write_fmt(content));
  parenthesized_only_group_end(f);
  return {};
}

/// A soft line break (with `or_space`, one that is a space when flat) that
/// takes effect only inside parentheses; at statement level it is nothing
/// (a space with `or_space`).
void parenthesized_only_line_break(PyFormatter& f, bool or_space);

/// Restores the node level when it goes out of scope.
class NodeLevelScope {
 public:
  NodeLevelScope(PyFormatter& f, NestingLevel level) : f_(f), saved_(f.context().node_level) {
    f.context_mut().node_level = level;
  }
  ~NodeLevelScope() { f_.context_mut().node_level = saved_; }
  NodeLevelScope(const NodeLevelScope&) = delete;
  NodeLevelScope& operator=(const NodeLevelScope&) = delete;

 private:
  PyFormatter& f_;
  NestingLevel saved_;
};

namespace detail {
void breaking_parentheses_open(PyFormatter& f, bool indent);
void breaking_parentheses_close(PyFormatter& f, bool indent);
}  // namespace detail

/// Writes `content` in a group whose "(" and ")" print only when the group
/// breaks; with `indent`, the content also stands indented between soft line
/// breaks. The content sees the node level "inside parentheses".
template <class Content>
FormatResult breaking_parentheses_group(PyFormatter& f, const Content& content, bool indent) {
  NodeLevelScope level(f, NestingLevel::inside_parentheses());
  detail::breaking_parentheses_open(f, indent);
  TOLVO_TRY_VOID(f.write_fmt(content));
  detail::breaking_parentheses_close(f, indent);
  return {};
}

}  // namespace vesk
