// IPython escapes: the kind and value of an escape-command token (`!ls`,
// `%%timeit`, `?obj`, `%magic?`, `,f a b`) and the help-end form `obj.attr?`.
#include <string>
#include <vector>

#include "vesk_python_parser/parser_state.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

using K = PyTokenKind;

// The kinds for which a trailing `?` can turn the command into a help request. For the shell,
// quote and paren kinds a `?` stays part of the text.
bool is_help_or_magic(IpyEscapeKind kind) {
  return kind == IpyEscapeKind::Help || kind == IpyEscapeKind::Help2 || kind == IpyEscapeKind::Magic ||
         kind == IpyEscapeKind::Magic2;
}

// The kind given by the token's first character (or first two in the
// statement form) and the number of prefix bytes.
std::pair<IpyEscapeKind, size_t> escape_prefix(std::string_view text, bool statement_form) {
  // A doubled prefix counts in the statement form alone: `%%time` is Magic2 there, but elsewhere
  // Magic with the value `%time`. Doubled `,`, `/` or `;` falls through to the single-character
  // table, leaving the second one in the value.
  if (statement_form && text.size() >= 2 && text[0] == text[1]) {
    switch (text[0]) {
      case '?': return {IpyEscapeKind::Help2, 2};
      case '%': return {IpyEscapeKind::Magic2, 2};
      case '!': return {IpyEscapeKind::ShCap, 2};
      default: break;
    }
  }
  // Empty text maps to a character no case matches, so it ends at the stop below instead of
  // reading past the view.
  switch (text.empty() ? '\0' : text[0]) {
    case '!': return {IpyEscapeKind::Shell, 1};
    case '%': return {IpyEscapeKind::Magic, 1};
    case ',': return {IpyEscapeKind::Quote, 1};
    case '/': return {IpyEscapeKind::Paren, 1};
    case ';': return {IpyEscapeKind::Quote2, 1};
    case '?': return {IpyEscapeKind::Help, 1};
    default: break;
  }
  stop("IPython escape token");
}

// Appends the text of `expr` as a help-end request writes it: names,
// attributes and integer subscripts; anything else is reported. The chain is
// walked with its own stack, innermost part first, so its length never
// reaches the C stack.
void help_end_value_text(PyParser& parser, const PyExpr& expr, std::string& out) {
  std::vector<const PyExpr*> chain;
  const PyExpr* innermost = &expr;
  // For `a.b[0].c` this pushes `.c`, `[0]`, `.b` and ends at `a`; the reverse loop below then
  // writes the parts in source order.
  while (true) {
    if (const ExprAttribute* attribute = innermost->get_if<ExprAttribute>()) {
      chain.push_back(innermost);
      innermost = attribute->value.get();
    } else if (const ExprSubscript* subscript = innermost->get_if<ExprSubscript>()) {
      chain.push_back(innermost);
      innermost = subscript->value.get();
    } else {
      break;
    }
  }
  // A base that is not a name adds an error and no text, yet its suffixes are still written:
  // `f().x?` gives `.x`.
  if (const ExprName* name = innermost->get_if<ExprName>())
    out += name->id.view();
  else
    parser.add_error("Expected name, subscript or attribute expression in help end escape command",
                     innermost->range());
  for (auto part = chain.rbegin(); part != chain.rend(); ++part) {
    if (const ExprAttribute* attribute = (*part)->get_if<ExprAttribute>()) {
      out += '.';
      out += attribute->attr.id.view();
      continue;
    }
    const PyExpr& index = *(*part)->as<ExprSubscript>().slice;
    out += '[';
    const ExprNumberLiteral* number = index.get_if<ExprNumberLiteral>();
    if (number != nullptr && std::holds_alternative<Int>(number->value)) {
      std::get<Int>(number->value).append_text(out);
    } else {
      // The source text is kept even when reported, so `a["k"]?` still yields `a["k"]`. Float and
      // imaginary literals end up here too.
      parser.add_error("Only integer literals are allowed in subscript expressions in help end escape command",
                       index.range());
      out += parser.src_text(index.range());
    }
    out += ']';
  }
}

}  // namespace

// Builds the value in one scan over the current token's text and consumes the token afterwards.
// The prefix is not part of the value unless a help-end magic puts it back.
PyParser::IpyEscapeCommand PyParser::take_ipy_escape_command(bool statement_form) {
  const std::string_view text = src_text(current_token_range());
  auto [kind, prefix_length] = escape_prefix(text, statement_form);
  std::string value;
  size_t i = prefix_length;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\\') {
      const char next = i + 1 < text.size() ? text[i + 1] : '\0';
      // A backslash before a line end joins the lines, and both are dropped: `!ls \` followed by
      // `-l` gives `ls -l`. A `\r\n` pair counts as one line end.
      if (next == '\n') {
        i += 2;
      } else if (next == '\r') {
        i += 2;
        if (i < text.size() && text[i] == '\n') ++i;
      } else {
        // The backslash stays; the next character is read on its own.
        value += c;
        ++i;
      }
      continue;
    }
    // A line end without a backslash closes the value.
    if (c == '\n' || c == '\r') break;
    if (c != '?') {
      value += c;
      ++i;
      continue;
    }
    // The whole run is measured first, because its length decides: one or two marks can ask for
    // help, three or more are plain text.
    size_t run_end = i;
    while (run_end < text.size() && text[run_end] == '?') ++run_end;
    const size_t run = run_end - i;
    const bool at_line_end = run_end == text.size() || text[run_end] == '\n' || text[run_end] == '\r';
    const bool help_end = statement_form && is_help_or_magic(kind) && (run == 1 || run == 2) && !value.empty() &&
                          value.back() != ' ' && value.back() != '\t' && value.back() != '\f' && at_line_end;
    if (!help_end) {
      value.append(run, '?');
      i = run_end;
      continue;
    }
    if (kind == IpyEscapeKind::Magic || kind == IpyEscapeKind::Magic2)
      value.insert(0, kind == IpyEscapeKind::Magic ? "%" : "%%");
    else
      value.erase(0, value.find_first_not_of(" ?"));
    kind = run == 1 ? IpyEscapeKind::Help : IpyEscapeKind::Help2;
    break;
  }
  bump(K::IpyEscapeCommand);
  return IpyEscapeCommand{kind, Text(value)};
}

// Expects the expression to be parsed already and the current token to be the first `?`. Errors
// don't stop it: a statement is returned in every case.
PyStmt PyParser::parse_help_end_escape(PyExpr expression, bool in_parentheses, TextSize start) {
  const TextSize question_start = node_start();
  bump(K::Question);
  const IpyEscapeKind kind = eat(K::Question) ? IpyEscapeKind::Help2 : IpyEscapeKind::Help;
  if (in_parentheses)
    add_error("Help end escape command cannot be applied on a parenthesized expression", node_range(question_start));
  // A third `?` is reported but not consumed here.
  if (at(K::Question))
    add_error("Maximum of 2 `?` tokens are allowed in help end escape command", current_token_range());
  std::string value;
  help_end_value_text(*this, expression, value);
  return StmtIpyEscapeCommand{.range = node_range(start), .kind = kind, .value = Text(value)};
}

}  // namespace vesk
