// The statement dispatcher, the simple statements and the interim verbatim
// writer of statements.
#include "vesk_python_formatter/statement/statement.h"

#include <algorithm>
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

// Statement kinds whose rules come later; written as source text meanwhile.
constexpr StmtKind kVerbatimStatementKinds[] = {
    StmtKind::FunctionDef,
    StmtKind::ClassDef,
};

bool is_verbatim_kind(StmtKind kind) {
  return std::find(std::begin(kVerbatimStatementKinds), std::end(kVerbatimStatementKinds), kind) !=
         std::end(kVerbatimStatementKinds);
}

FormatResult static_text(PyFormatter& f, std::string_view text) {
  f.write_element(E::static_text(text));
  return {};
}

FormatResult format_import(PyFormatter& f, const StmtImport& import) {
  if (import.is_lazy) f.write_fmt(E::static_text("lazy"), E::space());
  f.write_fmt(E::static_text("import"), E::space());
  bool first = true;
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
  for (uint32_t level = 0; level < import.level; ++level) f.write_element(E::static_text("."));
  if (import.module) TOLVO_TRY_VOID(format_dotted_name(f, import.module->range));
  f.write_fmt(E::space(), E::static_text("import"), E::space());
  if (import.names.size() == 1 && f.context().source.substr(import.names[0].name.range.start(),
                                                            import.names[0].name.range.length()) == "*") {
    f.write_element(E::static_text("*"));
    return {};
  }
  auto names = [&](PyFormatter& inner) { return format_import_from_names(inner, import); };
  const std::span<const SourceComment> dangling = f.context().comments->dangling_comments(NodeRef(import));
  if (!dangling.empty()) return write_in_parentheses(f, "(", dangling, names, ")", false);
  return breaking_parentheses_group(f, names, true);
}

FormatResult format_global_names(PyFormatter& f, std::string_view keyword, NodeRef statement,
                                 std::span<const Identifier> names) {
  f.write_fmt(E::static_text(keyword), E::space());
  if (!f.context().comments->trailing_comments_of(statement).empty()) {
    return join_names(f, names, [](PyFormatter& inner) {
      inner.write_fmt(E::static_text(","), E::space());
      return FormatResult{};
    });
  }
  f.write_element(E::start_group(GroupId::None, GroupMode::Flat));
  TOLVO_TRY_VOID(write_if_group_breaks(f, E::static_text("\\"), GroupId::None, true));
  f.write_element(E::line(LineMode::Soft));
  auto list = [&](PyFormatter& inner) { return join_names(inner, names, continued_name_separator); };
  TOLVO_TRY_VOID(indented_block(f, list, IndentBreaks::Soft));
  f.write_element(E::end(TagKind::Group));
  return {};
}

FormatResult format_escape_command(PyFormatter& f, const StmtIpyEscapeCommand& command) {
  return write_source_slice(f, command.range);
}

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

FormatResult format_kind(PyFormatter& f, const PyStmt& statement) {
  if (is_verbatim_kind(statement.kind())) return format_verbatim_statement(f, statement);
  switch (statement.kind()) {
    case StmtKind::Raise:
      return format_raise_statement(f, *statement.get_if<StmtRaise>());
    case StmtKind::Assert:
      return format_assert_statement(f, *statement.get_if<StmtAssert>());
    case StmtKind::Import:
      return format_import(f, *statement.get_if<StmtImport>());
    case StmtKind::ImportFrom:
      return format_import_from(f, *statement.get_if<StmtImportFrom>());
    case StmtKind::Global:
      return format_global_names(f, "global", NodeRef(statement), statement.get_if<StmtGlobal>()->names.span());
    case StmtKind::Nonlocal:
      return format_global_names(f, "nonlocal", NodeRef(statement), statement.get_if<StmtNonlocal>()->names.span());
    case StmtKind::Expr:
      return format_expression_statement(f, *statement.get_if<StmtExpr>());
    case StmtKind::Assign:
      return format_assign(f, *statement.get_if<StmtAssign>());
    case StmtKind::AugAssign:
      return format_aug_assign(f, *statement.get_if<StmtAugAssign>());
    case StmtKind::AnnAssign:
      return format_ann_assign(f, *statement.get_if<StmtAnnAssign>());
    case StmtKind::If:
      return format_if_statement(f, *statement.get_if<StmtIf>());
    case StmtKind::While:
      return format_while_statement(f, *statement.get_if<StmtWhile>());
    case StmtKind::For:
      return format_for_statement(f, *statement.get_if<StmtFor>());
    case StmtKind::With:
      return format_with_statement(f, *statement.get_if<StmtWith>());
    case StmtKind::Try:
      return format_try_statement(f, *statement.get_if<StmtTry>());
    case StmtKind::Match:
      return format_match_statement(f, *statement.get_if<StmtMatch>());
    case StmtKind::TypeAlias:
      return format_type_alias(f, *statement.get_if<StmtTypeAlias>());
    case StmtKind::Delete:
      return format_delete(f, *statement.get_if<StmtDelete>());
    case StmtKind::Return:
      return format_return(f, *statement.get_if<StmtReturn>());
    case StmtKind::Pass:
      return static_text(f, "pass");
    case StmtKind::Break:
      return static_text(f, "break");
    case StmtKind::Continue:
      return static_text(f, "continue");
    case StmtKind::IpyEscapeCommand:
      return format_escape_command(f, *statement.get_if<StmtIpyEscapeCommand>());
    default:
      stop("internal error: entered unreachable code");
  }
}

}  // namespace

void write_source_position(PyFormatter& f, TextSize offset) {
  if (f.context().options.source_positions != 1) return;
  const auto elements = f.elements();
  if (!elements.empty() && elements.back().is(ElementKind::SourceMarker) && elements.back().source_offset() == offset)
    return;
  f.write_element(E::source_marker(offset));
}

std::span<const StmtKind> interim_verbatim_statement_kinds() { return kVerbatimStatementKinds; }

FormatResult format_statement(PyFormatter& f, const PyStmt& statement) {
  const SharedComments comments = f.context().comments;
  const LeadingDanglingTrailing own = comments->leading_dangling_trailing(NodeRef(statement));
  TOLVO_TRY_VOID(format_leading_comments(f, own.leading));
  write_source_position(f, statement.range().start());
  TOLVO_TRY_VOID(format_kind(f, statement));
  write_source_position(f, statement.range().end());
  return format_trailing_comments(f, own.trailing);
}

FormatResult format_verbatim_statement(PyFormatter& f, const PyStmt& statement) {
  ++f.context_mut().verbatim_statements[static_cast<size_t>(statement.kind())];
  // A trailing comment of the last statement of a body lies after the
  // statement's own end: the copied text runs to the last such comment.
  const TextRange range(statement.range().start(), inner_comments_end(f, NodeRef(statement), statement.range().end()));
  mark_comments_inside(f, NodeRef(statement), range, true);
  TOLVO_TRY_VOID(format_verbatim_range(f, range, statement_indentation(statement, f.context().source)));
  if (is_compound_statement(statement.kind())) f.write_element(E::line(LineMode::Hard));
  return {};
}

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
  if (text.find_first_of(" \t\n\f\r\\") == std::string_view::npos) return write_source_slice(f, range);
  std::string plain;
  plain.reserve(text.size());
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != '\\') plain += c;
  return text_with_width(f, plain);
}

FormatResult format_alias(PyFormatter& f, const Alias& alias) {
  const CommentsMap& map = f.context().comments.map();
  const LeadingDanglingTrailing own = map.leading_dangling_trailing(NodeRef(alias));
  TOLVO_TRY_VOID(format_leading_comments(f, own.leading));
  TOLVO_TRY_VOID(format_dotted_name(f, alias.name.range));
  const std::span<const SourceComment> name_trailing = map.trailing_comments_of(NodeRef(alias.name));
  if (!name_trailing.empty()) {
    TOLVO_TRY_VOID(format_trailing_comments(f, name_trailing));
    f.write_element(E::line(LineMode::Hard));
  } else if (alias.asname) {
    f.write_element(E::space());
  }
  if (alias.asname) {
    f.write_element(E::static_text("as"));
    const std::span<const SourceComment> as_leading = map.leading_comments(NodeRef(*alias.asname));
    if (!as_leading.empty()) {
      TOLVO_TRY_VOID(format_trailing_comments(f, as_leading));
      f.write_element(E::line(LineMode::Hard));
    } else {
      f.write_element(E::space());
    }
    TOLVO_TRY_VOID(write_source_slice(f, alias.asname->range));
  }
  if (!own.dangling.empty()) {
    TOLVO_TRY_VOID(format_trailing_comments(f, own.dangling));
    if (std::any_of(own.dangling.begin(), own.dangling.end(), [](const SourceComment& c) { return c.is_own_line(); }))
      f.write_element(E::line(LineMode::Hard));
  }
  return format_trailing_comments(f, own.trailing);
}

FormatResult format_import_from_names(PyFormatter& f, const StmtImportFrom& import) {
  CommaSeparatedList list(f, import.range.end(), true);
  for (const Alias& alias : import.names)
    list.add_entry(alias.range.end(), [&](PyFormatter& inner) { return format_alias(inner, alias); });
  return list.finish();
}

FormatResult continued_name_separator(PyFormatter& f) {
  f.write_fmt(E::static_text(","), E::space());
  TOLVO_TRY_VOID(write_if_group_breaks(f, E::static_text("\\"), GroupId::None, true));
  f.write_element(E::line(LineMode::Soft));
  return {};
}

FormatResult format_expression_statement(PyFormatter& f, const StmtExpr& statement) {
  const PyExpr& value = *statement.value;
  if (is_some_binary_operator(value)) {
    TOLVO_TRY_VOID(parenthesize_in_position(f, NodeRef(statement), value, ParenthesizePlacement::PreserveOrNeeded));
  } else {
    TOLVO_TRY_VOID(maybe_parenthesize_expression(f, value, ParenthesesMode::AsInSource));
  }
  const PythonFormatContext& context = f.context();
  if (context.options.source_kind == SourceKind::Ipython && context.node_level.is_last_module_statement()) {
    if (semicolon_after(NodeRef(statement), context.source)) f.write_element(E::static_text(";"));
  }
  return {};
}

FormatResult format_assert_statement(PyFormatter& f, const StmtAssert& statement) {
  f.write_fmt(E::static_text("assert"), E::space());
  TOLVO_TRY_VOID(
      parenthesize_in_position(f, NodeRef(statement), *statement.test, ParenthesizePlacement::WhenBreakingBestFit));
  if (statement.msg) {
    f.write_fmt(E::static_text(","), E::space());
    TOLVO_TRY_VOID(parenthesize_in_position(f, NodeRef(statement), *statement.msg, ParenthesizePlacement::WhenBreaking));
  }
  return {};
}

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
