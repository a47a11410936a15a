// The statement dispatcher and the simple statements.
#include "vesk_python_formatter/statement/statement.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "vesk_python_formatter/builders.h"
#include "vesk_python_formatter/comments/format.h"
#include "vesk_python_formatter/other/comma_separated.h"
#include "vesk_python_formatter/statement/assignment.h"
#include "vesk_python_formatter/statement/compound.h"
#include "vesk_python_formatter/statement/verbatim.h"
#include "vesk_python_trivia/tokenizer.h"

namespace vesk {
namespace {

using E = FormatElement;

// Writes a statement by using its kind as an index into a constant table of rules and running the
// rule found there between the statement's leading and trailing comments. Rules write into the
// shared formatter and return the first error, which stops the statement at that point. The lookup
// works because the table is in the order of the kinds, which is checked at compile time. Import,
// global and nonlocal rules share helpers for names and separators, while the expression, assert
// and raise rules leave the choice of parentheses to the expression builders.
FormatResult static_text(PyFormatter& f, std::string_view text) {
  f.write_element(E::static_text(text));
  return {};
}

FormatResult format_import(PyFormatter& f, const StmtImport& import) {
  if (import.is_lazy) f.write_fmt(E::static_text("lazy"), E::space());
  f.write_fmt(E::static_text("import"), E::space());
  bool first = true;
  // Python allows no parentheses around the names of a plain import, so they are joined by a comma
  // and a space without a place to break.
  for (const Alias& alias : import.names) {
    if (!first) f.write_fmt(E::static_text(","), E::space());
    first = false;
    TOLVO_TRY_VOID(format_alias(f, alias));
  }
  return {};
}

FormatResult format_import_from(PyFormatter& f, const StmtImportFrom& import) {
  if (import.is_lazy) f.write_fmt(E::static_text("lazy"), E::space());
  f.write_fmt(E::static_text("from"), E::space());
  // One dot for each level, with the module name directly after them: `from ..a import b` has
  // level 2 and module `a`, while `from . import b` has level 1 and no module.
  for (uint32_t level = 0; level < import.level; ++level) f.write_element(E::static_text("."));
  if (import.module) TOLVO_TRY_VOID(format_dotted_name(f, import.module->range));
  f.write_fmt(E::space(), E::static_text("import"), E::space());
  // The star is recognised by its source text. It returns before the parentheses below, since
  // Python does not accept `import (*)`.
  if (import.names.size() == 1 && f.context().source.substr(import.names[0].name.range.start(),
                                                            import.names[0].name.range.length()) == "*") {
    f.write_element(E::static_text("*"));
    return {};
  }
  auto names = [&](PyFormatter& inner) { return format_import_from_names(inner, import); };
  const std::span<const SourceComment> dangling = f.context().comments->dangling_comments(NodeRef(import));
  // Comments dangling on the statement are handed over with explicit parentheses; without such
  // comments the names go into a group that decides about the parentheses itself.
  if (!dangling.empty()) return write_in_parentheses(f, "(", dangling, names, ")", false);
  return breaking_parentheses_group(f, names, true);
}

FormatResult format_global_names(PyFormatter& f, std::string_view keyword, NodeRef statement,
                                 std::span<const Identifier> names) {
  f.write_fmt(E::static_text(keyword), E::space());
  // With a trailing comment on the statement the names stay on one line however long they are:
  // this separator has no line break and no backslash.
  if (!f.context().comments->trailing_comments_of(statement).empty()) {
    return join_names(f, names, [](PyFormatter& inner) {
      inner.write_fmt(E::static_text(","), E::space());
      return FormatResult{};
    });
  }
  // `global` and `nonlocal` take no parentheses, so a list that is too long continues with
  // backslashes. Flat, the group gives `global a, b`; broken, it gives `global \` and then `a, \`
  // and `b` on indented lines.
  f.write_element(E::start_group(GroupId::None, GroupMode::Flat));
  TOLVO_TRY_VOID(write_if_group_breaks(f, E::static_text("\\"), GroupId::None, true));
  f.write_element(E::line(LineMode::Soft));
  auto list = [&](PyFormatter& inner) { return join_names(inner, names, continued_name_separator); };
  TOLVO_TRY_VOID(indented_block(f, list, IndentBreaks::Soft));
  f.write_element(E::end(TagKind::Group));
  return {};
}

// The command is IPython syntax, not Python, so its whole range is copied from the source
// unchanged.
FormatResult format_escape_command(PyFormatter& f, const StmtIpyEscapeCommand& command) {
  return write_source_slice(f, command.range);
}

// Tests the outermost operator only: `a * b + c` is an addition at the top and gives true, while
// `(a + b) * c` is a multiplication and gives false, as does any value that is not a binary
// operation.
bool is_some_binary_operator(const PyExpr& value) {
  const auto* binary = value.get_if<ExprBinOp>();
  if (binary == nullptr) return false;
  switch (binary->op) {
    case BinaryOperator::Add:
    case BinaryOperator::Sub:
    case BinaryOperator::LShift:
    case BinaryOperator::RShift:
    case BinaryOperator::BitOr:
    case BinaryOperator::BitXor:
      return true;
    default:
      return false;
  }
}

// Dereferences the cast without a check, so `Node` must be the type that belongs to the
// statement's kind; the table entries pair the two.
template <class Node>
const Node& node_of(const PyStmt& statement) {
  return *statement.get_if<Node>();
}

// The dispatch table, in the order of `StmtKind`.
constexpr std::array<StatementRule, kStmtKindCount> kStatementRules{{
    {StmtKind::FunctionDef, "format_function_definition", [](PyFormatter& f, const PyStmt& s) { return format_function_definition(f, node_of<StmtFunctionDef>(s)); }},
    {StmtKind::ClassDef, "format_class_definition", [](PyFormatter& f, const PyStmt& s) { return format_class_definition(f, node_of<StmtClassDef>(s)); }},
    {StmtKind::Return, "format_return", [](PyFormatter& f, const PyStmt& s) { return format_return(f, node_of<StmtReturn>(s)); }},
    {StmtKind::Delete, "format_delete", [](PyFormatter& f, const PyStmt& s) { return format_delete(f, node_of<StmtDelete>(s)); }},
    {StmtKind::TypeAlias, "format_type_alias", [](PyFormatter& f, const PyStmt& s) { return format_type_alias(f, node_of<StmtTypeAlias>(s)); }},
    {StmtKind::Assign, "format_assign", [](PyFormatter& f, const PyStmt& s) { return format_assign(f, node_of<StmtAssign>(s)); }},
    {StmtKind::AugAssign, "format_aug_assign", [](PyFormatter& f, const PyStmt& s) { return format_aug_assign(f, node_of<StmtAugAssign>(s)); }},
    {StmtKind::AnnAssign, "format_ann_assign", [](PyFormatter& f, const PyStmt& s) { return format_ann_assign(f, node_of<StmtAnnAssign>(s)); }},
    {StmtKind::For, "format_for_statement", [](PyFormatter& f, const PyStmt& s) { return format_for_statement(f, node_of<StmtFor>(s)); }},
    {StmtKind::While, "format_while_statement", [](PyFormatter& f, const PyStmt& s) { return format_while_statement(f, node_of<StmtWhile>(s)); }},
    {StmtKind::If, "format_if_statement", [](PyFormatter& f, const PyStmt& s) { return format_if_statement(f, node_of<StmtIf>(s)); }},
    {StmtKind::With, "format_with_statement", [](PyFormatter& f, const PyStmt& s) { return format_with_statement(f, node_of<StmtWith>(s)); }},
    {StmtKind::Match, "format_match_statement", [](PyFormatter& f, const PyStmt& s) { return format_match_statement(f, node_of<StmtMatch>(s)); }},
    {StmtKind::Raise, "format_raise_statement", [](PyFormatter& f, const PyStmt& s) { return format_raise_statement(f, node_of<StmtRaise>(s)); }},
    {StmtKind::Try, "format_try_statement", [](PyFormatter& f, const PyStmt& s) { return format_try_statement(f, node_of<StmtTry>(s)); }},
    {StmtKind::Assert, "format_assert_statement", [](PyFormatter& f, const PyStmt& s) { return format_assert_statement(f, node_of<StmtAssert>(s)); }},
    {StmtKind::Import, "format_import", [](PyFormatter& f, const PyStmt& s) { return format_import(f, node_of<StmtImport>(s)); }},
    {StmtKind::ImportFrom, "format_import_from", [](PyFormatter& f, const PyStmt& s) { return format_import_from(f, node_of<StmtImportFrom>(s)); }},
    {StmtKind::Global, "format_global_names", [](PyFormatter& f, const PyStmt& s) { return format_global_names(f, "global", NodeRef(s), node_of<StmtGlobal>(s).names.span()); }},
    {StmtKind::Nonlocal, "format_global_names", [](PyFormatter& f, const PyStmt& s) { return format_global_names(f, "nonlocal", NodeRef(s), node_of<StmtNonlocal>(s).names.span()); }},
    {StmtKind::Expr, "format_expression_statement", [](PyFormatter& f, const PyStmt& s) { return format_expression_statement(f, node_of<StmtExpr>(s)); }},
    {StmtKind::Pass, "static_text", [](PyFormatter& f, const PyStmt&) { return static_text(f, "pass"); }},
    {StmtKind::Break, "static_text", [](PyFormatter& f, const PyStmt&) { return static_text(f, "break"); }},
    {StmtKind::Continue, "static_text", [](PyFormatter& f, const PyStmt&) { return static_text(f, "continue"); }},
    {StmtKind::IpyEscapeCommand, "format_escape_command", [](PyFormatter& f, const PyStmt& s) { return format_escape_command(f, node_of<StmtIpyEscapeCommand>(s)); }},
}};

// Compares the kind of each entry with its position. It does not look inside the lambdas, so the
// node type and the rule named in a new entry have to be matched to its kind by hand.
constexpr bool table_in_kind_order() {
  for (size_t i = 0; i < kStatementRules.size(); ++i)
    if (static_cast<size_t>(kStatementRules[i].kind) != i) return false;
  return true;
}
static_assert(table_in_kind_order(), "one rule per statement kind, in the order of StmtKind");

}  // namespace

// Does nothing unless source positions are switched on. A marker that would directly follow one
// with the same offset is dropped, so two calls in a row with offset 0 leave a single marker.
void write_source_position(PyFormatter& f, TextSize offset) {
  if (f.context().options.source_positions != 1) return;
  const auto elements = f.elements();
  if (!elements.empty() && elements.back().is(ElementKind::SourceMarker) && elements.back().source_offset() == offset)
    return;
  f.write_element(E::source_marker(offset));
}

FormatResult format_statement(PyFormatter& f, const PyStmt& statement) {
  const SharedComments comments = f.context().comments;
  const LeadingDanglingTrailing own = comments->leading_dangling_trailing(NodeRef(statement));
  TOLVO_TRY_VOID(format_leading_comments(f, own.leading));
  // The markers sit inside the comments: leading comments come before the start marker and
  // trailing comments after the end marker, so the pair encloses the statement alone.
  write_source_position(f, statement.range().start());
  TOLVO_TRY_VOID(kStatementRules[static_cast<size_t>(statement.kind())].format(f, statement));
  write_source_position(f, statement.range().end());
  return format_trailing_comments(f, own.trailing);
}

std::span<const StatementRule, kStmtKindCount> statement_rules() { return kStatementRules; }

// A kind not listed here counts as simple, so a new statement kind with a body must be added by
// hand.
bool is_compound_statement(StmtKind kind) {
  switch (kind) {
    case StmtKind::FunctionDef:
    case StmtKind::ClassDef:
    case StmtKind::For:
    case StmtKind::While:
    case StmtKind::If:
    case StmtKind::With:
    case StmtKind::Match:
    case StmtKind::Try:
      return true;
    default:
      return false;
  }
}

FormatResult format_dotted_name(PyFormatter& f, TextRange range) {
  const std::string_view text = f.context().source.substr(range.start(), range.length());
  // The usual name holds no blanks or backslashes and is written as a slice of the source.
  if (text.find_first_of(" \t\n\f\r\\") == std::string_view::npos) return write_source_slice(f, range);
  std::string plain;
  plain.reserve(text.size());
  // Python allows blanks and continuations around the dots. Dropping them turns `os . path` into
  // `os.path`, which is no longer a slice of the source and is written as separate text.
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != '\\') plain += c;
  return text_with_width(f, plain);
}

// Comments can stand before the name, between the name and `as`, between `as` and the new name,
// and after the alias. Each place is looked up separately and written where it stood, so no
// comment moves across a name.
FormatResult format_alias(PyFormatter& f, const Alias& alias) {
  const CommentsMap& map = f.context().comments.map();
  const LeadingDanglingTrailing own = map.leading_dangling_trailing(NodeRef(alias));
  TOLVO_TRY_VOID(format_leading_comments(f, own.leading));
  TOLVO_TRY_VOID(format_dotted_name(f, alias.name.range));
  const std::span<const SourceComment> name_trailing = map.trailing_comments_of(NodeRef(alias.name));
  if (!name_trailing.empty()) {
    TOLVO_TRY_VOID(format_trailing_comments(f, name_trailing));
    // A comment runs to the end of its line, so `as` has to start a new one or it would become
    // part of the comment. Without comments a space is enough, and only if `as` follows.
    f.write_element(E::line(LineMode::Hard));
  } else if (alias.asname) {
    f.write_element(E::space());
  }
  if (alias.asname) {
    f.write_element(E::static_text("as"));
    const std::span<const SourceComment> as_leading = map.leading_comments(NodeRef(*alias.asname));
    if (!as_leading.empty()) {
      // These are leading comments of the new name, but the trailing writer is used because they
      // follow `as`; the line break then keeps the new name out of the comment.
      TOLVO_TRY_VOID(format_trailing_comments(f, as_leading));
      f.write_element(E::line(LineMode::Hard));
    } else {
      f.write_element(E::space());
    }
    TOLVO_TRY_VOID(write_source_slice(f, alias.asname->range));
  }
  if (!own.dangling.empty()) {
    TOLVO_TRY_VOID(format_trailing_comments(f, own.dangling));
    // One own-line comment among the dangling ones is enough to add the line break; end-of-line
    // comments alone add none here.
    if (std::any_of(own.dangling.begin(), own.dangling.end(), [](const SourceComment& c) { return c.is_own_line(); }))
      f.write_element(E::line(LineMode::Hard));
  }
  return format_trailing_comments(f, own.trailing);
}

// Each entry is added with the end offset of its alias, and the end of the statement bounds the
// list. The result is read once, from `finish`.
FormatResult format_import_from_names(PyFormatter& f, const StmtImportFrom& import) {
  CommaSeparatedList list(f, import.range.end(), true);
  for (const Alias& alias : import.names)
    list.add_entry(alias.range.end(), [&](PyFormatter& inner) { return format_alias(inner, alias); });
  return list.finish();
}

// Must be written inside a group, whose state decides the outcome: flat gives `, `, and broken
// gives `, \` followed by a new line. The space stands before the backslash because nothing may
// follow a backslash on its line.
FormatResult continued_name_separator(PyFormatter& f) {
  f.write_fmt(E::static_text(","), E::space());
  TOLVO_TRY_VOID(write_if_group_breaks(f, E::static_text("\\"), GroupId::None, true));
  f.write_element(E::line(LineMode::Soft));
  return {};
}

FormatResult format_expression_statement(PyFormatter& f, const StmtExpr& statement) {
  const PyExpr& value = *statement.value;
  // Operators such as `+` and `|` at the top go through the parenthesizing that depends on the
  // position; other values keep the parentheses of the source.
  if (is_some_binary_operator(value)) {
    TOLVO_TRY_VOID(parenthesize_in_position(f, NodeRef(statement), value, ParenthesizePlacement::PreserveOrNeeded));
  } else {
    TOLVO_TRY_VOID(maybe_parenthesize_expression(f, value, ParenthesesMode::AsInSource));
  }
  const PythonFormatContext& context = f.context();
  // In a notebook cell, a semicolon after the last expression suppresses its output, so `plot();`
  // keeps it there. Elsewhere this rule writes no semicolon.
  if (context.options.source_kind == SourceKind::Ipython && context.node_level.is_last_module_statement()) {
    if (semicolon_after(NodeRef(statement), context.source)) f.write_element(E::static_text(";"));
  }
  return {};
}

FormatResult format_assert_statement(PyFormatter& f, const StmtAssert& statement) {
  f.write_fmt(E::static_text("assert"), E::space());
  // Test and message get their parentheses separately. One pair around both would make a tuple,
  // which is true whatever the test gives.
  TOLVO_TRY_VOID(
      parenthesize_in_position(f, NodeRef(statement), *statement.test, ParenthesizePlacement::WhenBreakingBestFit));
  if (statement.msg) {
    f.write_fmt(E::static_text(","), E::space());
    TOLVO_TRY_VOID(parenthesize_in_position(f, NodeRef(statement), *statement.msg, ParenthesizePlacement::WhenBreaking));
  }
  return {};
}

// A bare `raise` ends after the keyword. The exception and the cause are parenthesized
// independently, each with its own space or `from` in front.
FormatResult format_raise_statement(PyFormatter& f, const StmtRaise& statement) {
  f.write_element(E::static_text("raise"));
  if (statement.exc) {
    f.write_element(E::space());
    TOLVO_TRY_VOID(
        parenthesize_in_position(f, NodeRef(statement), *statement.exc, ParenthesizePlacement::PreserveOrNeeded));
  }
  if (statement.cause) {
    f.write_fmt(E::space(), E::static_text("from"), E::space());
    TOLVO_TRY_VOID(
        parenthesize_in_position(f, NodeRef(statement), *statement.cause, ParenthesizePlacement::PreserveOrNeeded));
  }
  return {};
}

}  // namespace vesk
