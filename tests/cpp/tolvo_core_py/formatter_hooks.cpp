// The Python-formatter test entries of _tolvo_test_hooks.
#include "formatter_hooks.h"

#include <optional>
#include <vector>

#include "tolvo_core_py/call.h"
#include "tolvo_core_py/convert.h"
#include "tolvo_core_py/entry.h"
#include "tolvo_template_formatter/attribute_values.h"
#include "tolvo_template_formatter/flat_expression.h"
#include "tolvo_template_formatter/line_breaks.h"
#include "tolvo_template_formatter/python_provider.h"
#include "tolvo_template_formatter/template_expression.h"
#include "vesk_python_ast/token_helpers.h"
#include "vesk_python_formatter/comments/placement.h"
#include "vesk_python_formatter/expression/binary_like.h"
#include "vesk_python_parser/parser.h"
#include "vesk_python_parser/parser_state.h"

namespace tolvo::py {
namespace {

// Puts the formatter's internals on inputs and code paths that a test has to choose by hand. One
// entry parses a tiny expression, flattens it into operator and operand parts, and rearranges them
// before writing the chain. The other two give the same text to the provider's Any and Full paths,
// then repeat the flat layout and its width test to tell which one answers for the text. Arguments
// are read inside guarded, where TOLVO_TRY leaves the lambda with the error. Calls share nothing
// but the constant signatures.
constexpr const char* kCaseParam[] = {"case"};
constexpr Signature kBrokenChain{"broken_operator_chain", nullptr, kCaseParam, 0, 1, {}};
constexpr const char* kProviderPathsParams[] = {"text", "width", "newline"};
constexpr Signature kProviderPaths{"provider_paths", nullptr, kProviderPathsParams, 0, 3, {}};
constexpr Signature kCforPaths{"cfor_paths", nullptr, kProviderPathsParams, 0, 3, {}};

}  // namespace

PyObject* broken_operator_chain(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kBrokenChain, args, nargs, kwnames));
    const std::string_view which = TOLVO_TRY(for_argument("case", extract_str(a[0])));
    // Every case but the comparison parses `a + b`, an unknown case too, so that one is refused
    // only after the parse and the flattening.
    const std::string_view source = which == "unbalanced_comparison" ? "a < b" : "a + b";
    vesk::ParseOptions options = vesk::kDefaultExpressionOptions;
    vesk::PyParsed parsed = vesk::parser_parse(vesk::parser_new_at(source, 0, options));
    // The dereference relies on the expression options giving a ModExpression. root points into
    // parsed, so parsed must outlive each use of it.
    const auto& root = *parsed.syntax.get_if<vesk::ModExpression>()->body;
    const vesk::CommentAndParenRanges ranges = vesk::collect_comment_and_paren_ranges(parsed.tokens);
    vesk::PythonFormatContext context;
    context.source = source;
    context.comments = vesk::build_comments_map(vesk::NodeRef(parsed.syntax), source, ranges);
    // The context keeps the address of ranges, not a copy, so ranges must live as long as the
    // context and the formatter state built on it.
    context.comment_ranges = &ranges;
    context.tokens = parsed.tokens;
    vesk::BinaryLikeSequence sequence;
    if (which == "unbalanced_comparison") {
      auto& compare = const_cast<vesk::ExprCompare&>(root.as<vesk::ExprCompare>());
      // `a < b` has one operator and one comparator; with Gt added it has two operators and still
      // one comparator. The const_cast is allowed because parsed is not itself a const object.
      compare.ops.push_back(vesk::CompareOperator::Gt);
      // This is where the comparison case has to stop: the next statement reads root as a binary
      // operation, which a comparison is not.
      vesk::flatten_comparison(compare, {}, {}, context, sequence);
    }
    // For `a + b` the sequence is a, +, b: operands at the even positions 0 and 2, the operator at
    // 1. The cases below build their parts from these indexes.
    vesk::flatten_binary_operation(root.as<vesk::ExprBinOp>(), {}, {}, context, sequence);
    std::vector<vesk::BinaryLikePart> parts;
    if (which == "operator_first") {
      // Gives +, a, b, with the operator at position 0.
      parts = {sequence[1], sequence[0], sequence[2]};
      vesk::highest_operator_precedence(parts);
    } else if (which == "operator_alone") {
      parts = {sequence[1]};
    } else if (which == "operands_in_a_row") {
      // Gives a, b, a, so that operand b stands at position 1, where an operator belongs.
      parts = {sequence[0], sequence[2], sequence[0]};
    } else {
      return fail_value_error("unknown case");
    }
    vesk::PyFormatState state(context);
    vesk::PyElementBuffer buffer(state);
    vesk::PyFormatter f(buffer);
    (void)vesk::format_chain_slice(f, parts);
    // Reached only when no stop came, and raised so that a test cannot take a written chain for
    // the expected stop.
    return fail_value_error("the chain was written");
  });
}

PyObject* provider_paths(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  namespace tf = tolvo::template_formatter;
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<3>(kProviderPaths, args, nargs, kwnames));
    const std::string_view text = TOLVO_TRY(for_argument("text", extract_str(a[0])));
    const uint64_t width = TOLVO_TRY(for_argument("width", extract_u64(a[1])));
    const std::string_view newline = TOLVO_TRY(for_argument("newline", extract_str(a[2])));
    auto shown = [](const std::expected<tf::FormattedExpression, tf::TemplateFormatFailure>& result) {
      return result ? result->text : "failure: " + result.error().message;
    };
    const auto any = tf::format_python_expression_measured(text, width, newline, tf::ProviderPath::Any);
    const auto full = tf::format_python_expression_measured(text, width, newline, tf::ProviderPath::Full);
    bool flat = false;
    std::string storage;
    const std::string_view normal = tf::normalize_newlines(text, storage);
    // A text that does not parse, or an empty one, leaves flat false and is reported as "full".
    if (auto parsed = tf::parse_template_expression(normal); parsed && !parsed->empty) {
      std::string out;
      bool unbreakable = false;
      // The layout must run first, since it fills out and unbreakable, which the width test reads.
      // An unbreakable layout counts at every width; another one must fit, and just filling the
      // line still fits.
      flat = tf::flat_expression_layout(normal, parsed->tokens(), out, &unbreakable) &&
             (unbreakable || out.size() + tf::kFlatWrapperColumns <= tf::provider_line_width(width));
    }
    const auto from = [](const auto& result) {
      return !result || result->same_from_line_width == tf::FormattedExpression::kExactWidth
                 ? std::string("exact")
                 : std::to_string(result->same_from_line_width);
    };
    // Tests read the result by position: the shortcut's answer, the full answer, the path, the
    // width.
    return to_py(std::vector<std::string>{shown(any), shown(full), flat ? "flat" : "full", from(full)});
  });
}

PyObject* cfor_paths(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  namespace tf = tolvo::template_formatter;
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<3>(kCforPaths, args, nargs, kwnames));
    const std::string_view clause = TOLVO_TRY(for_argument("text", extract_str(a[0])));
    const uint64_t width = TOLVO_TRY(for_argument("width", extract_u64(a[1])));
    const std::string_view newline = TOLVO_TRY(for_argument("newline", extract_str(a[2])));
    auto shown = [](const std::expected<tf::FormattedCforClause, tf::TemplateFormatFailure>& result) {
      if (!result) return "failure: " + result.error().message;
      // A result without a clause is a success of its own kind, told apart from a failure by its
      // text.
      return result->clause ? *result->clause : std::string("suppressed");
    };
    const auto any = tf::format_cfor_clause_measured(clause, width, newline, tf::ProviderPath::Any);
    const auto full = tf::format_cfor_clause_measured(clause, width, newline, tf::ProviderPath::Full);
    bool flat = false;
    // Makes the clause a whole Python expression: `x in y` with "\n" becomes "(None for x in
    // y\n)". With a line break before it, the closing parenthesis cannot be swallowed by a comment
    // that ends the clause.
    std::string wrapper = "(None for ";
    wrapper.append(clause).append(newline).append(")");
    if (auto parsed = vesk::parse_python_expression(wrapper)) {
      std::string out;
      // The tokens hold positions in wrapper, so the layout gets wrapper and not the bare clause.
      flat = tf::flat_cfor_clause_layout(wrapper, parsed->tokens, out) &&
             out.size() + tf::kFlatCforColumns <= tf::provider_line_width(width);
    }
    const auto from = [](const auto& result) {
      return !result || result->same_from_line_width == tf::FormattedExpression::kExactWidth
                 ? std::string("exact")
                 : std::to_string(result->same_from_line_width);
    };
    return to_py(std::vector<std::string>{shown(any), shown(full), flat ? "flat" : "full", from(full)});
  });
}

}  // namespace tolvo::py
