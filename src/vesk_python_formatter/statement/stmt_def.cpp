// `class` and `def` statements: decorators, headers, the body clause and the
// empty lines around a definition's comments.
#include <algorithm>

#include "vesk_python_formatter/builders.h"
#include "vesk_python_formatter/comments/format.h"
#include "vesk_python_formatter/expression/expression.h"
#include "vesk_python_formatter/expression/parentheses.h"
#include "vesk_python_formatter/other/arguments.h"
#include "vesk_python_formatter/other/parameters.h"
#include "vesk_python_formatter/other/type_params.h"
#include "vesk_python_formatter/statement/clause.h"
#include "vesk_python_formatter/statement/compound.h"
#include "vesk_python_formatter/statement/statement.h"
#include "vesk_python_formatter/statement/verbatim.h"
#include "vesk_python_trivia/tokenizer.h"
#include "vesk_python_trivia/whitespace.h"
#include "vesk_source_file/line_ranges.h"

namespace vesk {
namespace {

using E = FormatElement;

// The nesting level is context state that changes as the writer goes down into bodies, so the
// answer holds for the place being written now. Callers ask before they hand the body to
// `format_clause`.
bool at_top_level(const PythonFormatContext& context) {
  return context.node_level.tag == NestingLevel::Tag::ModuleLevel;
}

bool is_stub(const PythonFormatContext& context) { return context.options.source_kind == SourceKind::Stub; }

// The empty lines a function wants around its comments: one in a normal
// source, one more at the top level.
uint32_t function_empty_lines(const PythonFormatContext& context) {
  // A function at the top level wants 2 in a normal source and 1 in a stub; a nested one wants 1
  // and 0.
  return (is_stub(context) ? 0 : 1) + (at_top_level(context) ? 1 : 0);
}

void empty_line(PyFormatter& f) { f.write_element(E::line(LineMode::Empty)); }

// Writes one more empty line after the last own-line leading comment when
// the source has a blank line there but fewer than `wanted`.
void empty_lines_after_leading_comments(PyFormatter& f, NodeRef self, uint32_t wanted) {
  // The elements written here land between the statement's leading comments and its first
  // decorator or keyword, so this has to run before `format_decorators`.
  const PythonFormatContext& context = f.context();
  const std::span<const SourceComment> leading = context.comments->leading_comments(self);
  // The search runs backwards because only the last own-line comment borders the definition.
  // End-of-line comments are passed over, and without an own-line one nothing is written.
  const auto last = std::find_if(leading.rbegin(), leading.rend(), [](const SourceComment& c) { return c.is_own_line(); });
  if (last == leading.rend()) return;
  const uint32_t lines = lines_after(last->range().end(), context.source);
  // Two line breaks mean one blank line, hence the minus one; testing `lines >= 2` first also
  // keeps the unsigned subtraction from wrapping. With `wanted` 2, a comment followed by one blank
  // line gets an empty line, and one followed by two gets none. A comment directly above the
  // definition has `lines` 1 and stays attached to it. With `wanted` 1 or 0 the condition cannot
  // hold.
  if (lines >= 2 && lines - 1 < wanted) empty_line(f);
}

// Writes empty lines in front of the first own-line trailing comment until
// the source's blank lines there reach `wanted`.
void empty_lines_before_trailing_comments(PyFormatter& f, NodeRef self, uint32_t wanted) {
  const PythonFormatContext& context = f.context();
  const std::span<const SourceComment> trailing = context.comments->trailing_comments_of(self);
  const auto first = std::find_if(trailing.begin(), trailing.end(), [](const SourceComment& c) { return c.is_own_line(); });
  if (first == trailing.end()) return;
  // Counts the line breaks in front of the comment, one more than the blank lines there. Zero is
  // handled apart because the subtraction is unsigned.
  const uint32_t before = lines_before(first->range().start(), context.source);
  uint32_t blank = before == 0 ? 0 : before - 1;
  // `blank` starts from what the source has and goes up with each element written. With `wanted`
  // 2, a comment with no blank line above gets two elements, one with a single blank line gets
  // one, and one with two or more gets none.
  for (uint32_t written = 0; blank < wanted && written < 2; ++blank, ++written) empty_line(f);
}

struct DefinitionComments {
  std::span<const SourceComment> definition;  // between the last decorator and the keyword
  std::span<const SourceComment> colon;       // after the header's colon
};

DefinitionComments split_dangling(std::span<const SourceComment> dangling) {
  // The split is at the first comment that is not on its own line, and everything from there on
  // goes to the colon, even a later own-line comment. Own-line, end-of-line, own-line therefore
  // splits into 1 and 2. Both parts are views into the given span.
  const auto split = std::find_if(dangling.begin(), dangling.end(), [](const SourceComment& c) { return !c.is_own_line(); });
  const size_t n = static_cast<size_t>(split - dangling.begin());
  return {dangling.first(n), dangling.subspan(n)};
}

FormatResult format_class_header(PyFormatter& f, const StmtClassDef& cls) {
  f.write_fmt(E::static_text("class"), E::space());
  TOLVO_TRY_VOID(write_source_slice(f, cls.name.range));
  if (cls.type_params) TOLVO_TRY_VOID(format_type_params(f, *cls.type_params));
  if (!cls.arguments) return {};
  const Arguments& arguments = *cls.arguments;
  const std::span<const SourceComment> dangling = f.context().comments->dangling_comments(NodeRef(arguments));
  // Empty parentheses are dropped, so `class A():` has the header `class A`. They stay when an
  // own-line comment was inside them, since such a comment needs a line of its own between the
  // brackets.
  if (!arguments.args.empty() || !arguments.keywords.empty() ||
      std::any_of(dangling.begin(), dangling.end(), [](const SourceComment& c) { return c.is_own_line(); }))
    return format_arguments(f, arguments);
  // The comments left here are all end-of-line ones, or there are none, and they follow the class
  // name directly.
  return format_trailing_comments(f, dangling);
}

// A lone `*args` or `**kwargs` counts as well; every kind of parameter has to be absent before the
// annotation is treated as the header's only place to break.
bool has_parameters(const Parameters& parameters) {
  return !parameters.posonlyargs.empty() || !parameters.args.empty() || parameters.vararg ||
         !parameters.kwonlyargs.empty() || parameters.kwarg;
}

// The return annotation after "->".
FormatResult format_return_annotation(PyFormatter& f, const StmtFunctionDef& function, const PyExpr& returns) {
  const SharedComments comments = f.context().comments;
  // Tuples are settled before the general rules: no extra parentheses are asked for unless a
  // leading comment has to be enclosed with the tuple.
  if (returns.kind() == ExprKind::Tuple) {
    return maybe_parenthesize_expression(
        f, returns,
        comments->leading_comments(NodeRef(returns)).empty() ? ParenthesesMode::Never : ParenthesesMode::Always);
  }
  // A Python comment runs to the end of its line, so an annotation with trailing comments is
  // always parenthesized, and the header's colon can follow the closing parenthesis.
  if (!comments->trailing_comments_of(NodeRef(returns)).empty())
    return maybe_parenthesize_expression(f, returns, ParenthesesMode::Always);
  // Comments inside an empty parameter list also rule out wrapping, because they give the list
  // content of its own, as in `def f(  # note` with the closing parenthesis on the next line.
  const bool wrap = !has_parameters(*function.parameters) && !comments->has_comments(NodeRef(*function.parameters));
  // Without parameters the header can break nowhere but in the annotation:
  // one that needs parentheses when it spans lines (a long subscript) gets
  // them around it whole instead of breaking inside its own brackets.
  if (wrap && comments->leading_comments(NodeRef(returns)).empty() &&
      parentheses_need(returns, NodeRef(function), f.context()) == ParenthesesNeed::IfMultiline) {
    // The surrounding group supplies the parentheses, so the expression itself is written with
    // `Never`; otherwise it could get a second pair.
    auto bare = [&](PyFormatter& inner) { return maybe_parenthesize_expression(inner, returns, ParenthesesMode::Never); };
    return breaking_parentheses_group(f, bare, true);
  }
  return parenthesize_in_position(
      f, NodeRef(function), returns,
      wrap ? ParenthesizePlacement::WhenBreaking : ParenthesizePlacement::WhenBreakingBestFit);
}

FormatResult format_function_header(PyFormatter& f, const StmtFunctionDef& function) {
  if (function.is_async) f.write_fmt(E::static_text("async"), E::space());
  f.write_fmt(E::static_text("def"), E::space());
  TOLVO_TRY_VOID(write_source_slice(f, function.name.range));
  if (function.type_params) TOLVO_TRY_VOID(format_type_params(f, *function.type_params));
  // The group opens after the name and type parameters and closes after the annotation, so
  // parameters and return annotation share one group while a break in the type parameters stays
  // outside it. The start and end elements must stay paired on every path that succeeds.
  f.write_element(E::start_group(GroupId::None, GroupMode::Flat));
  TOLVO_TRY_VOID(format_parameters(f, *function.parameters, ParameterListStyle::WithParentheses));
  if (function.returns) {
    f.write_fmt(E::space(), E::static_text("->"), E::space());
    TOLVO_TRY_VOID(format_return_annotation(f, function, *function.returns));
  }
  f.write_element(E::end(TagKind::Group));
  return {};
}

}  // namespace

// Writes one decorator per line and ends with the line break that puts the keyword on its own
// line. Without decorators it writes nothing, so the keyword starts where the caller stands.
FormatResult format_decorators(PyFormatter& f, std::span<const Decorator> decorators,
                               std::span<const SourceComment> definition_comments) {
  if (decorators.empty()) return {};
  const SharedComments comments = f.context().comments;
  const std::string_view source = f.context().source;
  bool first = true;
  for (const Decorator& decorator : decorators) {
    // The break goes between decorators only; the one after the last depends on the comments that
    // follow and is chosen below the loop.
    if (!first) f.write_element(E::line(LineMode::Hard));
    first = false;
    const LeadingDanglingTrailing own = comments->leading_dangling_trailing(NodeRef(decorator));
    TOLVO_TRY_VOID(format_leading_comments(f, own.leading));
    write_source_position(f, decorator.range.start());
    // A suppression comment behind a decorator keeps that decorator as the source has it. Comments
    // inside the range are marked first because the copied text already contains them. The
    // trailing comments are written after either branch.
    if (std::any_of(own.trailing.begin(), own.trailing.end(),
                    [&](const SourceComment& c) { return is_skip_or_off(c, source); })) {
      mark_comments_inside(f, NodeRef(decorator), decorator.range, false);
      TOLVO_TRY_VOID(verbatim_text(f, decorator.range));
    } else {
      f.write_element(E::static_text("@"));
      TOLVO_TRY_VOID(parenthesize_in_position(f, NodeRef(decorator), decorator.expression,
                                              ParenthesizePlacement::PreserveOrNeeded));
    }
    write_source_position(f, decorator.range.end());
    TOLVO_TRY_VOID(format_trailing_comments(f, own.trailing));
  }
  if (definition_comments.empty()) {
    f.write_element(E::line(LineMode::Hard));
    return {};
  }
  // Measured behind the last decorator's own end-of-line comment. One or more blank lines in the
  // source become a single empty line, so a comment stays either attached to the decorator or
  // apart from it.
  const uint32_t lines = lines_after_trailing_comment(decorators.back().range.end(), source);
  f.write_element(E::line(lines >= 2 ? LineMode::Empty : LineMode::Hard));
  return format_leading_comments(f, definition_comments);
}

FormatResult format_class_definition(PyFormatter& f, const StmtClassDef& cls) {
  const NodeRef self(cls);
  const PythonFormatContext& context = f.context();
  const DefinitionComments dangling = split_dangling(context.comments->dangling_comments(self));
  const bool top = at_top_level(context);
  const bool stub = is_stub(context);
  empty_lines_after_leading_comments(f, self, (stub ? 0 : 1) + (top ? 1 : 0));
  TOLVO_TRY_VOID(format_decorators(f, cls.decorator_list.span(), dangling.definition));
  auto header = [&](PyFormatter& inner) { return format_class_header(inner, cls); };
  TOLVO_TRY_VOID(format_clause(f, ClauseRequest{{ClauseHeaderKind::Class, self},
                                                std::nullopt,
                                                header,
                                                dangling.colon,
                                                cls.body.span(),
                                                BodyKind::ClassBody}));
  // Unlike the count for functions, this never falls to 0: a class nested in a stub still wants 1.
  // A top-level class in a normal source wants 2. It runs after the body so that the lines land in
  // front of the trailing comments.
  empty_lines_before_trailing_comments(f, self, stub || !top ? 1 : 2);
  return {};
}

FormatResult format_function_definition(PyFormatter& f, const StmtFunctionDef& function) {
  const NodeRef self(function);
  const PythonFormatContext& context = f.context();
  const DefinitionComments dangling = split_dangling(context.comments->dangling_comments(self));
  const uint32_t wanted = function_empty_lines(context);
  empty_lines_after_leading_comments(f, self, wanted);
  TOLVO_TRY_VOID(format_decorators(f, function.decorator_list.span(), dangling.definition));
  // The header is passed as a callable, so `format_clause` decides when it is written; the
  // captured references only need to live through that call.
  auto header = [&](PyFormatter& inner) { return format_function_header(inner, function); };
  TOLVO_TRY_VOID(format_clause(f, ClauseRequest{{ClauseHeaderKind::Function, self},
                                                std::nullopt,
                                                header,
                                                dangling.colon,
                                                function.body.span(),
                                                BodyKind::FunctionBody}));
  empty_lines_before_trailing_comments(f, self, wanted);
  return {};
}

}  // namespace vesk
