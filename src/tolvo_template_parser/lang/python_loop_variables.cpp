// The Python handler's `extract_loop_variables`: the clauses of a `<c-for>`
// `each` value, read as the clauses of a generator expression.
//
//   "x in range(3) for y in range(2) if x > y"
//   loop: x 0..1, y 18..19; used: range 5..10, range 23..28
//
// The value is wrapped as "(None for " + each + LF + ")" and parsed as one
// expression; every position of the wrapped text maps to the value by
// taking off the 10 bytes of the prefix. Names keep the text they have in
// the value; loop names are compared by their NFKC form, as Python binds
// them.
#include <string>
#include <unordered_set>
#include <vector>

#include "python_safe_eval/parse_safe_expression.h"
#include "tolvo_template_parser/lang/python_language.h"
#include "vesk_source_file/line_index.h"
#include "vesk_unicode/nfkc.h"

namespace tolvo::template_parser {
namespace {

constexpr std::string_view kPrefix = "(None for ";
constexpr size_t kPrefixLength = kPrefix.size();

/// The line (1 + the LF before `offset`) and column (1 + the characters
/// since the last of them) of `offset` in `text`, clamped to its length; an
/// offset inside a character has column 1.
LineCol line_column_at(std::string_view text, uint64_t offset) {
  offset = std::min<uint64_t>(offset, text.size());
  const LineCol at = vesk::line_col_at(text, offset);
  if (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) return {at.line, 1};
  return at;
}

// Python's own refusals of a starred loop target.
constexpr std::string_view kStarredAlone = "starred assignment target must be in a list or tuple";
constexpr std::string_view kStarredTwice = "multiple starred expressions in assignment";

uint64_t unwrapped(uint32_t offset) { return offset < kPrefixLength ? 0 : offset - kPrefixLength; }

/// The names `target` binds, left to right through nested tuples; a starred
/// target binds its operand. As in a Python `for`, a starred target stands
/// only as an element of a tuple, and a tuple holds at most one: `*rest` alone
/// or `*a, *b` would bind nothing that a loop can run.
std::expected<std::vector<Token>, std::string> collect_loop_targets(const vesk::PyExpr& target,
                                                                   std::string_view wrapped, std::string_view each) {
  struct Pending {
    const vesk::PyExpr* expr;
    bool in_tuple;  // an element of a tuple, where one starred target may stand
  };
  std::vector<Token> names;
  std::vector<Pending> pending{{&target, false}};
  while (!pending.empty()) {
    auto [expr, in_tuple] = pending.back();
    pending.pop_back();
    if (const auto* starred = expr->get_if<vesk::ExprStarred>()) {
      if (!in_tuple) return std::unexpected(std::string(kStarredAlone));
      expr = starred->value.get();
      if (expr->get_if<vesk::ExprStarred>() != nullptr) return std::unexpected(std::string(kStarredAlone));
    }
    if (const auto* name = expr->get_if<vesk::ExprName>()) {
      Token token;
      token.content = std::string(name->range.slice(wrapped));
      token.start_index = unwrapped(name->range.start());
      token.end_index = unwrapped(name->range.end());
      token.line_col = line_column_at(each, token.start_index);
      names.push_back(std::move(token));
    } else if (const auto* tuple = expr->get_if<vesk::ExprTuple>()) {
      size_t starred = 0;
      for (const vesk::PyExpr& element : tuple->elts)
        if (element.get_if<vesk::ExprStarred>() != nullptr && ++starred > 1)
          return std::unexpected(std::string(kStarredTwice));
      for (size_t i = tuple->elts.size(); i-- > 0;) pending.push_back({&tuple->elts.begin()[i], true});
    } else {
      return std::unexpected(
          "Invalid expression type in loop variable: expected variable name, tuple, or starred expression, but "
          "found: Discriminant(" +
          std::to_string(static_cast<int>(expr->kind())) + ")");
    }
  }
  return names;
}

/// The names `expr` (an iterable or a condition) reads that `bound` (NFKC
/// forms of the loop names bound so far) does not hold, appended to `used`
/// with positions of `each`.
std::expected<void, std::string> clause_expression_variables(const vesk::PyExpr& expr, std::string_view wrapped,
                                                             std::string_view each,
                                                             const std::unordered_set<std::string>& bound,
                                                             std::vector<Token>& used) {
  const vesk::TextRange range = expr.range();
  if (range.start() < kPrefixLength || range.end() > wrapped.size())
    return std::unexpected(std::string("Internal error while mapping for-loop variable ranges."));
  auto parsed = parse_python_expression(range.slice(wrapped));
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const uint64_t shift = range.start() - kPrefixLength;
  std::string name;
  for (Token& token : parsed->used_variables) {
    if (!bound.empty()) {
      name.clear();
      vesk::append_nfkc(token.content, name);
      if (bound.contains(name)) continue;
    }
    token.start_index += shift;
    token.end_index += shift;
    token.line_col = line_column_at(each, token.start_index);
    used.push_back(std::move(token));
  }
  return {};
}

}  // namespace

std::expected<LoopVariables, std::string> PythonLanguage::extract_loop_variables(std::string_view each) const {
  if (std::optional<LoopVariables> simple = read_simple_loop(each)) return std::move(*simple);
  return extract_loop_variables_in_full(each);
}

std::expected<LoopVariables, std::string> extract_loop_variables_in_full(std::string_view each) {
  std::string wrapped;
  wrapped.reserve(kPrefixLength + each.size() + 2);
  wrapped.append(kPrefix).append(each).append("\n)");
  auto parsed = safe_eval::parse_safe_expression(wrapped, each, kPrefixLength);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const auto* generator = parsed->syntax.body->get_if<vesk::ExprGenerator>();
  if (generator == nullptr)
    return std::unexpected(std::string(
        "Tag '<c-for>' 'each' attribute must be a comprehension expression (e.g., 'target in iterable' or 'x in "
        "range(3) for y in range(2) if x > y')."));
  if (generator->generators.size() == 0)
    return std::unexpected(
        std::string("Tag '<c-for>' 'each' attribute must contain at least one 'for ... in ...' clause."));

  LoopVariables loop;
  std::vector<size_t> clause_ends;  // end of each clause's names in `loop_variables`
  for (const vesk::Comprehension& clause : generator->generators) {
    auto names = collect_loop_targets(clause.target, wrapped, each);
    if (!names) return std::unexpected(std::move(names.error()));
    if (names->empty())
      return std::unexpected(std::string(
          "Tag '<c-for>' 'each' attribute: each 'for ... in ...' clause must have at least one loop variable."));
    loop.loop_variables.insert(loop.loop_variables.end(), std::make_move_iterator(names->begin()),
                               std::make_move_iterator(names->end()));
    clause_ends.push_back(loop.loop_variables.size());
  }
  if (loop.loop_variables.empty())
    return std::unexpected(std::string("Tag '<c-for>' 'each' attribute must have at least one loop variable."));

  std::unordered_set<std::string> bound;
  size_t next_name = 0;
  size_t index = 0;
  for (const vesk::Comprehension& clause : generator->generators) {
    if (auto read = clause_expression_variables(clause.iter, wrapped, each, bound, loop.used_variables); !read)
      return std::unexpected(std::move(read.error()));
    for (; next_name < clause_ends[index]; ++next_name)
      bound.insert(vesk::to_nfkc(loop.loop_variables[next_name].content));
    ++index;
    for (const vesk::PyExpr& condition : clause.ifs)
      if (auto read = clause_expression_variables(condition, wrapped, each, bound, loop.used_variables); !read)
        return std::unexpected(std::move(read.error()));
  }
  return loop;
}

}  // namespace tolvo::template_parser
