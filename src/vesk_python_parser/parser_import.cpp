// Import statements: `import a.b as c, d` and `from ..pkg import x as y`,
// with their dotted names, aliases and star imports.
#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

using K = PyTokenKind;
using Ctx = ExprParseContext;
using ErrTag = PyParseErrorType::Tag;
using Tag = RecoveryContextKind::Tag;

// Selects the name syntax in parse_alias: Import accepts a dotted name, From a single identifier.
enum class AliasKind : uint8_t { Import = 0, From = 1 };

// Soft keywords count as names, so a module called `match` can be imported.
bool at_name(const PyParser& parser) { return parser.at(K::Name) || parser.at_soft_keyword(); }

Alias parse_alias(PyParser& parser, AliasKind kind) {
  const TextSize start = parser.node_start();
  // A star becomes an alias named `*` whose range is that of the token. It returns before `as` is
  // looked at, so a star never gets an `asname`.
  if (parser.at(K::Star)) {
    const TextRange range = parser.current_token_range();
    parser.bump(K::Star);
    return Alias{.range = range, .name = Identifier{.id = Name("*"), .range = range}};
  }
  Identifier name = kind == AliasKind::Import ? parser.parse_dotted_name() : parser.parse_identifier(Ctx{});
  std::optional<Identifier> asname;
  // With no name after `as`, the error is recorded and the alias is kept without an `asname`.
  if (parser.eat(K::As)) {
    if (at_name(parser))
      asname = parser.parse_identifier(Ctx{});
    else
      parser.add_error("Expected symbol after `as`", parser.current_token_range());
  }
  return Alias{.range = parser.node_range(start), .name = std::move(name), .asname = std::move(asname)};
}

}  // namespace

// Joins `a.b.c` into one identifier whose range runs from the first part to the last. A single
// name returns early without touching the buffer. Otherwise the parts are appended to the shared
// statement text from `base` on, leaving what lies below untouched.
Identifier PyParser::parse_dotted_name() {
  Identifier first = parse_identifier(Ctx{});
  if (!at(K::Dot)) return first;
  std::string& text = statement_stacks_.text;
  const size_t base = text.size();
  text += first.id.view();
  ParserProgress progress;
  while (at(K::Dot)) {
    progress.check(*this);
    bump(K::Dot);
    text += '.';
    text += parse_identifier(Ctx{}).id.view();
  }
  // The interned name is made from a view into `text`, so this must come before the buffer is cut
  // back to `base`.
  Identifier name{.id = intern(std::string_view(text).substr(base)), .range = node_range(first.range.start())};
  text.resize(base);
  return name;
}

PyStmt PyParser::parse_import_statement(TextSize start, bool is_lazy) {
  bump(K::Import);
  std::vector<Alias>& aliases = statement_stacks_.aliases;
  // Aliases go on a stack shared between statements; those above `base` belong to this one.
  const size_t base = aliases.size();
  parse_comma_separated_list(
      RecoveryContextKind{Tag::ImportNames}, [this] { return at_name(*this); },
      [this] { return at(K::Newline) || at(K::Semi); },
      [this] { statement_stacks_.aliases.push_back(parse_alias(*this, AliasKind::Import)); });
  if (aliases.size() == base) add_error(ErrTag::EmptyImportNames, current_token_range());
  return StmtImport{.range = node_range(start), .names = take_above(aliases, base), .is_lazy = is_lazy};
}

PyStmt PyParser::parse_from_import_statement(TextSize start, bool is_lazy) {
  bump(K::From);
  uint32_t level = 0;
  ParserProgress progress;
  while (at(K::Dot) || at(K::Ellipsis)) {
    progress.check(*this);
    // Three dots in a row arrive as one Ellipsis token, so `from ....a import b` is read as an
    // ellipsis and a dot, giving level 3 + 1 = 4.
    level += at(K::Dot) ? 1 : 3;
    bump_any();
  }
  std::optional<Identifier> module;
  if (at_name(*this))
    module = parse_dotted_name();
  else if (level == 0)
    add_error("Expected a module name", current_token_range());
  expect(K::Import);

  const TextSize names_start = node_start();
  const bool parenthesized = eat(K::Lpar);
  std::vector<Alias>& aliases = statement_stacks_.aliases;
  const size_t base = aliases.size();
  bool has_star = false;
  parse_comma_separated_list(
      RecoveryContextKind{Tag::ImportFromAsNames, static_cast<uint8_t>(parenthesized ? 0 : 1)},
      [this] { return at_name(*this) || at(K::Star); },
      [this] { return at(K::Newline) || at(K::Rpar) || at(K::Semi); },
      [this, &has_star] {
        // Must be read before parse_alias consumes the star.
        has_star |= at(K::Star);
        statement_stacks_.aliases.push_back(parse_alias(*this, AliasKind::From));
      });
  const size_t count = aliases.size() - base;
  if (count == 0) add_error(ErrTag::EmptyImportNames, current_token_range());
  // Checked after the whole list, because `count` is needed: `*, a` gives 2 and is reported. `(*,
  // a)` gets both errors, whose range ends before the closing parenthesis since that is not yet
  // consumed.
  if (has_star) {
    if (parenthesized) add_error("Star import cannot be parenthesized", node_range(names_start));
    if (count > 1) add_error("Star import must be the only import", node_range(names_start));
  }
  if (parenthesized) expect(K::Rpar);
  return StmtImportFrom{.range = node_range(start),
                        .module = std::move(module),
                        .names = take_above(aliases, base),
                        .level = level,
                        .is_lazy = is_lazy};
}

}  // namespace vesk
