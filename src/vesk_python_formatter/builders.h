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

#include <string>
#include <string_view>
#include <vector>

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

/// The line breaks `indented_block` writes around its content.
enum class IndentBreaks : uint8_t {
  Soft = 0,                // soft lines before and after
  Hard = 1,                // hard lines before and after
  SpaceOrBreak = 2,        // space-or-break lines before and after
  SpaceOrBreakBefore = 3,  // a space-or-break line before, nothing after
};

namespace detail {
void indented_block_open(PyFormatter& f, IndentBreaks mode);
void indented_block_close(PyFormatter& f, IndentBreaks mode);
}  // namespace detail

/// Writes `content` indented, with the line breaks of `mode` around it. When
/// the content writes nothing, nothing remains (neither the indent nor the
/// lines).
template <class Content>
FormatResult indented_block(PyFormatter& f, const Content& content, IndentBreaks mode) {
  if (std::vector<FormatElement>* appended = f.appended_vector()) {
    // A buffer that only appends: its size is the snapshot.
    const size_t start = appended->size();
    detail::indented_block_open(f, mode);
    const size_t before = appended->size();
    TOLVO_TRY_VOID(f.write_fmt(content));
    if (appended->size() == before) {
      appended->erase(appended->begin() + static_cast<ptrdiff_t>(start), appended->end());
      return {};
    }
    detail::indented_block_close(f, mode);
    return {};
  }
  BufferSnapshot snapshot = f.snapshot();
  detail::indented_block_open(f, mode);
  const size_t before = f.elements().size();
  TOLVO_TRY_VOID(f.write_fmt(content));
  if (f.elements().size() == before) {
    f.restore_snapshot(std::move(snapshot));
    return {};
  }
  detail::indented_block_close(f, mode);
  return {};
}

/// `text` with every "\r\n" and lone "\r" turned into "\n"; the text itself
/// (no copy) when it holds no carriage return.
struct NormalizedNewlines {
  std::string_view borrowed;
  std::string owned;
  bool changed = false;
  std::string_view text() const { return changed ? std::string_view(owned) : borrowed; }
};
NormalizedNewlines normalize_newlines(std::string_view text);

/// Writes the source text of `range` unchanged (line endings normalised) as a
/// verbatim region whose output range the printer records.
FormatResult verbatim_text(PyFormatter& f, TextRange range);

}  // namespace vesk
