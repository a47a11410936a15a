// Test helpers: the normalised dump of an expression for the CPython oracle.
#include "oracle_dump.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <sstream>

#include "test_support/command_output.h"
#include "test_support/library_oracle.h"
#include "vesk_python_ast/ast.h"
#include "vesk_python_ast/debug_names.h"
#include "vesk_python_ast/joined_values.h"

namespace vesk::testing {
namespace {

// Writes one expression; the depth of the trees the oracle compares is
// small, so this recursion is bounded in practice.
class Dumper {
 public:
  // Every method appends to this one buffer, so the order of calls is the order of the text, and
  // nothing written is changed later. expr, stmt and pattern each visit a node and pass it to the
  // overload for its type, which calls back into them for the children. The script's dumps are
  // compared with this text, so each comma, bracket and `-` is part of the format.
  std::string out;

  // Ranges are left out inside f-strings, whose inner positions CPython
  // 3.11 does not keep exactly.
  bool positions = true;

  // With positions off this writes nothing and the rest of the node stays the same:
  // `Const(None)[0:4]` becomes `Const(None)`.
  void range(TextRange r) {
    if (positions) out += "[" + std::to_string(r.start()) + ":" + std::to_string(r.end()) + "]";
  }

  // A literal value in double quotes: `\` and `"` escaped, control bytes
  // (and in bytes values every byte from 0x80) as \xHH.
  void quoted(std::string_view value, bool bytes) {
    out += '"';
    for (const char c : value) {
      // Where char is signed, a byte from 0x80 up would be negative and pass the `< 0x20` test, so
      // text outside ASCII would be escaped in strings as well.
      const auto byte = static_cast<unsigned char>(c);
      if (c == '\\' || c == '"') {
        out += '\\';
        out += c;
      } else if (byte < 0x20 || byte == 0x7F || (bytes && byte >= 0x80)) {
        // Room for a backslash, `x`, two digits and the terminator; a byte never needs more than
        // two hex digits. Line breaks come out as `\x0a`, which keeps a literal's dump on one
        // line.
        char buffer[5];
        std::snprintf(buffer, sizeof buffer, "\\x%02x", byte);
        out += buffer;
      } else {
        out += c;
      }
    }
    out += '"';
  }

  // The values of an f-string as CPython 3.11 joins them
  // (vesk_python_ast/joined_values.h), without positions: adjacent literal
  // text as one `Lit`, each field a `Fmt(expression,conversion,spec)`;
  // `feed(values, literal, field)` hands them the parts.
  template <class Feed>
  void joined(Feed&& feed) {
    // The old value is saved rather than set back to true at the end, because a format spec calls
    // this method again from within a field. The inner call must leave positions off for the rest
    // of the outer string.
    const bool saved_positions = positions;
    positions = false;
    bool first = true;
    // Literals and fields share this flag, so the comma falls between two parts whatever their
    // kinds.
    const auto separate = [this, &first] {
      if (!first) out += ',';
      first = false;
    };
    const auto literal = [&](std::string_view text) {
      separate();
      out += "Lit(";
      quoted(text, false);
      out += ')';
    };
    const auto field = [&](const InterpolatedElement& element) {
      separate();
      formatted(element);
    };
    JoinedValues values;
    feed(values, literal, field);
    // Text is held back in `values` so that neighbouring pieces can merge; what follows the last
    // field is written only here. For `f"a{x}b"` this call gives the `Lit("b")`.
    values.flush(literal);
    positions = saved_positions;
  }

  // Writes one field and, for its format spec, goes back through joined, so fields nested in a
  // spec take the same path. For `f"{x!r:>4}"` the conversion is `r` and the spec is
  // `Spec(Lit(">4"))`.
  void formatted(const InterpolatedElement& element) {
    out += "Fmt(";
    expr(*element.expression);
    out += ',';
    const ConversionFlag conversion = joined_conversion(element);
    // Relies on the enumerators having the code of their letter as value; None has no letter and
    // gets `-`.
    out += conversion == ConversionFlag::None ? '-' : static_cast<char>(conversion);
    out += ',';
    // A spec that is present is written as `Spec(...)` even when it holds nothing, which keeps it
    // apart from an absent one, written `-`.
    if (element.format_spec) {
      out += "Spec(";
      joined([&](JoinedValues& values, const auto& literal, const auto& field) {
        values.elements(element.format_spec->elements, literal, field);
      });
      out += ')';
    } else {
      out += '-';
    }
    out += ')';
  }

  // Writes the bit pattern, so that values must match exactly and no rounding or number formatting
  // takes part: 1.0 gives `3ff0000000000000`, and 0.0 differs from -0.0. The buffer needs 16
  // digits and a terminator.
  void bits(double value) {
    char buffer[20];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(std::bit_cast<uint64_t>(value)));
    out += buffer;
  }

  // Writes each item with `write`, `separator` between two.
  template <class Items, class Write>
  void joined(const Items& items, char separator, Write&& write) {
    // An empty list writes nothing, not even a separator; brackets around it are the caller's
    // business.
    bool first = true;
    for (const auto& item : items) {
      if (!first) out += separator;
      first = false;
      write(item);
    }
  }

  template <class List>
  void list(const List& items) {
    joined(items, ',', [this](const PyExpr& item) { expr(item); });
  }

  // The dash keeps the place of an absent child, so the fields after it do not shift. It cannot be
  // taken for an expression, since each of those starts with a letter.
  void optional(const PyExpr* e) {
    if (e == nullptr)
      out += '-';
    else
      expr(*e);
  }

  // The default comes as a separate argument because `*args` and `**kwargs` have none and pass
  // null. The range is that of the name alone: for `x: int = 1` at offset 0 it is `x[0:1]`, then
  // `:` with the annotation and `=` with the default.
  void parameter(const Parameter& p, const PyExpr* default_value) {
    out += p.name.id.view();
    range(p.name.range);
    if (p.annotation) {
      out += ':';
      expr(*p.annotation);
    }
    if (default_value != nullptr) {
      out += '=';
      expr(*default_value);
    }
  }

  void parameter_list(const ThinList<ParameterWithDefault>& list) {
    bool first = true;
    for (const ParameterWithDefault& p : list) {
      if (!first) out += ',';
      first = false;
      parameter(p.parameter, p.default_.get());
    }
  }

  // Writes five groups split by `;`: positional-only, ordinary, `*args`, keyword-only and
  // `**kwargs`. The separators are written even around empty groups, so a parameter's kind can be
  // read from its place.
  void parameters(const Parameters* p) {
    out += "Params(";
    if (p != nullptr) {
      parameter_list(p->posonlyargs);
      out += ';';
      parameter_list(p->args);
      out += ';';
      if (p->vararg)
        parameter(*p->vararg, nullptr);
      else
        out += '-';
      out += ';';
      parameter_list(p->kwonlyargs);
      out += ';';
      if (p->kwarg)
        parameter(*p->kwarg, nullptr);
      else
        out += '-';
    } else {
      // The same text that an empty parameter list gives above, so null and empty look alike. A
      // change to the groups must be made in both places.
      out += ";;-;;-";
    }
    out += ')';
  }

  // Each clause brings its own leading comma, since the element before it is already written. `for
  // x in a if b` gives `,Comp(`, the target, the iterable, the conditions in brackets and `0`, or
  // `1` for `async for`.
  void comprehensions(const ThinList<Comprehension>& generators) {
    for (const Comprehension& c : generators) {
      out += ",Comp(";
      expr(c.target);
      out += ',';
      expr(c.iter);
      out += ",[";
      list(c.ifs);
      out += "],";
      out += c.is_async ? '1' : '0';
      out += ')';
    }
  }

  // The visitor is a generic lambda, so overload resolution picks the record method from the
  // node's type. A new node type needs an overload of its own before this compiles.
  void expr(const PyExpr& e) {
    e.visit([this](const auto& node) { record(node); });
  }

  // Opens a parenthesis that the caller has to close after writing its fields.
  void head(const char* kind, TextRange r) {
    out += kind;
    range(r);
    out += '(';
  }

  void record(const ExprBoolOp& n) {
    head("BoolOp", n.range);
    out += n.op == BoolOperator::And ? "And," : "Or,";
    list(n.values);
    out += ')';
  }
  void record(const ExprNamed& n) {
    head("Named", n.range);
    expr(*n.target);
    out += ',';
    expr(*n.value);
    out += ')';
  }
  void record(const ExprBinOp& n) {
    head("BinOp", n.range);
    expr(*n.left);
    out += ',';
    out += debug_name(n.op);
    out += ',';
    expr(*n.right);
    out += ')';
  }
  void record(const ExprUnaryOp& n) {
    head("UnaryOp", n.range);
    out += debug_name(n.op);
    out += ',';
    expr(*n.operand);
    out += ')';
  }
  void record(const ExprLambda& n) {
    head("Lambda", n.range);
    parameters(n.parameters.get());
    out += ',';
    expr(*n.body);
    out += ')';
  }
  void record(const ExprIf& n) {
    head("If", n.range);
    expr(*n.test);
    out += ',';
    expr(*n.body);
    out += ',';
    expr(*n.orelse);
    out += ')';
  }
  void record(const ExprDict& n) {
    head("Dict", n.range);
    bool first = true;
    for (const DictItem& item : n.items) {
      if (!first) out += ',';
      first = false;
      out += "Item(";
      // A `**mapping` entry in a dict display has no key, so it becomes `Item(-,...)`.
      optional(item.key ? &*item.key : nullptr);
      out += ',';
      expr(item.value);
      out += ')';
    }
    out += ')';
  }
  void record(const ExprSet& n) {
    head("Set", n.range);
    list(n.elts);
    out += ')';
  }
  void record(const ExprListComp& n) {
    head("ListComp", n.range);
    expr(*n.elt);
    comprehensions(n.generators);
    out += ')';
  }
  void record(const ExprSetComp& n) {
    head("SetComp", n.range);
    expr(*n.elt);
    comprehensions(n.generators);
    out += ')';
  }
  void record(const ExprDictComp& n) {
    head("DictComp", n.range);
    optional(n.key.get());
    out += ',';
    expr(*n.value);
    comprehensions(n.generators);
    out += ')';
  }
  // Unlike the other comprehensions this one carries no range. Adding it here would call for the
  // same change in the script's output.
  void record(const ExprGenerator& n) {
    out += "Generator(";
    expr(*n.elt);
    comprehensions(n.generators);
    out += ')';
  }
  void record(const ExprAwait& n) {
    head("Await", n.range);
    expr(*n.value);
    out += ')';
  }
  void record(const ExprYield& n) {
    head("Yield", n.range);
    optional(n.value.get());
    out += ')';
  }
  void record(const ExprYieldFrom& n) {
    head("YieldFrom", n.range);
    expr(*n.value);
    out += ')';
  }
  void record(const ExprCompare& n) {
    head("Compare", n.range);
    expr(*n.left);
    // ops and comparators run in parallel: for `a < b < c` the left side is `a`, then come the
    // pairs `<` with `b` and `<` with `c`. There must be a comparator for each operator.
    for (uint32_t i = 0; i < n.ops.size(); ++i) {
      out += ',';
      out += debug_name(n.ops[i]);
      out += ',';
      expr(n.comparators[i]);
    }
    out += ')';
  }
  void record(const ExprCall& n) {
    head("Call", n.range);
    expr(*n.func);
    // Positional arguments, starred ones included, come before all keywords whatever their order
    // in the source: `f(k=1, *a)` writes `*a` first.
    for (const PyExpr& arg : n.arguments.args) {
      out += ',';
      expr(arg);
    }
    for (const Keyword& k : n.arguments.keywords) {
      out += ',';
      keyword(k);
    }
    out += ')';
  }
  void record(const ExprFString& n) {
    out += "FString";
    // The string's own range is written before joined turns positions off, so it appears even
    // though nothing inside has one.
    range(n.range);
    out += '(';
    // Plain and formatted parts of an implicit concatenation feed the same JoinedValues, so text
    // merges across the seam: `"a" f"b{x}"` starts with `Lit("ab")`.
    joined([&](JoinedValues& values, const auto& literal, const auto& field) {
      for (const FStringPart& part : n.value.parts()) {
        if (const auto* plain = std::get_if<StringLiteral>(&part))
          values.text(plain->value.view());
        else
          values.elements(std::get<FString>(part).elements, literal, field);
      }
    });
    out += ')';
  }
  void record(const ExprTString& n) {
    out += "TString";
    range(n.range);
    out += '(';
    joined([&](JoinedValues& values, const auto& literal, const auto& field) {
      for (const TString& part : n.value.parts()) values.elements(part.elements, literal, field);
    });
    out += ')';
  }
  void record(const ExprStringLiteral& n) {
    out += "Str(";
    quoted(n.value.to_str(), false);
    out += ')';
    range(n.range);
  }
  void record(const ExprBytesLiteral& n) {
    std::string value;
    // Implicitly concatenated parts become one value under one range: `b"a" b"b"` gives
    // `Bytes("ab")`.
    for (const BytesLiteral& part : n.value.parts()) value += part.value.view();
    out += "Bytes(";
    quoted(value, true);
    out += ')';
    range(n.range);
  }
  void record(const ExprNumberLiteral& n) {
    if (const Int* i = std::get_if<Int>(&n.value)) {
      out += "Int(" + i->to_string() + ")";
    } else if (const double* f = std::get_if<double>(&n.value)) {
      out += "Float(";
      bits(*f);
      out += ')';
    } else {
      out += "Complex(";
      // A complex literal such as `3j` has no real part, so the imaginary one says everything.
      bits(std::get<Complex>(n.value).imag);
      out += ')';
    }
    range(n.range);
  }
  void record(const ExprBooleanLiteral& n) {
    out += n.value ? "Const(True)" : "Const(False)";
    range(n.range);
  }
  void record(const ExprNoneLiteral& n) {
    out += "Const(None)";
    range(n.range);
  }
  void record(const ExprEllipsisLiteral& n) {
    out += "Const(Ellipsis)";
    range(n.range);
  }
  void record(const ExprAttribute& n) {
    head("Attribute", n.range);
    expr(*n.value);
    out += ',';
    out += n.attr.id.view();
    out += ',';
    out += debug_name(n.ctx);
    out += ')';
  }
  void record(const ExprSubscript& n) {
    head("Subscript", n.range);
    expr(*n.value);
    out += ',';
    expr(*n.slice);
    out += ',';
    out += debug_name(n.ctx);
    out += ')';
  }
  void record(const ExprStarred& n) {
    head("Starred", n.range);
    expr(*n.value);
    out += ',';
    out += debug_name(n.ctx);
    out += ')';
  }
  void record(const ExprName& n) {
    head("Name", n.range);
    out += n.id.view();
    out += ',';
    out += debug_name(n.ctx);
    out += ')';
  }
  void record(const ExprList& n) {
    head("List", n.range);
    out += debug_name(n.ctx);
    out += ',';
    list(n.elts);
    out += ')';
  }
  void record(const ExprTuple& n) {
    head("Tuple", n.range);
    out += debug_name(n.ctx);
    out += ',';
    list(n.elts);
    out += ')';
  }
  void record(const ExprSlice& n) {
    // All three bounds are always written: `a[1:]` has the lower bound and then `-,-`.
    head("Slice", n.range);
    optional(n.lower.get());
    out += ',';
    optional(n.upper.get());
    out += ',';
    optional(n.step.get());
    out += ')';
  }
  void record(const ExprIpyEscapeCommand& n) {
    out += "IpyEscape";
    range(n.range);
  }

  // ------------------------------------------------------------ statements

  void optional_name(const std::optional<Identifier>& name) {
    if (name)
      out += name->id.view();
    else
      out += '-';
  }

  void body(const ThinList<PyStmt>& statements) {
    out += '[';
    joined(statements, ';', [this](const PyStmt& s) { stmt(s); });
    out += ']';
  }

  void keyword(const Keyword& k) {
    out += "Kw";
    range(k.range);
    out += '(';
    // A keyword without a name is an unpacked mapping, as in `f(**d)`.
    out += k.arg ? std::string(k.arg->id.view()) : std::string("**");
    out += ',';
    expr(k.value);
    out += ')';
  }

  // The orelse of CPython's If for the clauses from `i` on: an `else` body,
  // or a nested If from the `elif` to the end of the statement.
  void clauses(const ThinList<ElifElseClause>& list, uint32_t i, TextSize end) {
    // Past the last clause without having met an `else`, the innermost orelse is empty.
    if (i == list.size()) {
      out += "[]";
      return;
    }
    const ElifElseClause& clause = list[i];
    // A clause without a test is the `else`; its body ends the recursion.
    if (!clause.test) {
      body(clause.body);
      return;
    }
    out += "[If";
    // The nested If reaches to the end of the whole statement, not just of its own clause. In `if
    // a: x`, `elif b: y`, `else: z` on three lines, the `elif` starts at 8 and the statement ends
    // at 25, so it gets `[8:25]`.
    range(TextRange(clause.range.start(), end));
    out += '(';
    expr(*clause.test);
    out += ',';
    body(clause.body);
    out += ',';
    clauses(list, i + 1, end);
    // Closes this If and its one-element list. Each further `elif` nests one level deeper, so the
    // closing pairs pile up at the end.
    out += ")]";
  }

  void aliases(const ThinList<Alias>& names) {
    joined(names, ',', [this](const Alias& a) {
      head("Alias", a.range);
      out += a.name.id.view();
      out += ',';
      optional_name(a.asname);
      out += ')';
    });
  }

  void stmt(const PyStmt& s) {
    s.visit([this](const auto& node) { statement(node); });
  }

  void statement(const StmtFunctionDef& n) {
    head(n.is_async ? "AsyncFunctionDef" : "FunctionDef", n.range);
    out += n.name.id.view();
    out += ",[";
    joined(n.decorator_list, ',', [this](const Decorator& d) { expr(d.expression); });
    out += "],";
    parameters(n.parameters.get());
    out += ',';
    optional(n.returns.get());
    out += ',';
    body(n.body);
    out += ')';
  }
  void statement(const StmtClassDef& n) {
    head("ClassDef", n.range);
    out += n.name.id.view();
    out += ",[";
    joined(n.decorator_list, ',', [this](const Decorator& d) { expr(d.expression); });
    out += "],[";
    // The argument list is absent for `class A:`. Both bracket pairs are written regardless, so
    // the dump equals that of `class A():`.
    if (n.arguments) list(n.arguments->args);
    out += "],[";
    if (n.arguments) joined(n.arguments->keywords, ',', [this](const Keyword& k) { keyword(k); });
    out += "],";
    body(n.body);
    out += ')';
  }
  void statement(const StmtReturn& n) {
    head("Return", n.range);
    optional(n.value.get());
    out += ')';
  }
  void statement(const StmtDelete& n) {
    head("Delete", n.range);
    list(n.targets);
    out += ')';
  }
  void statement(const StmtTypeAlias& n) {
    head("TypeAlias", n.range);
    expr(*n.name);
    out += ',';
    expr(*n.value);
    out += ')';
  }
  void statement(const StmtAssign& n) {
    head("Assign", n.range);
    out += '[';
    list(n.targets);
    out += "],";
    expr(*n.value);
    out += ')';
  }
  void statement(const StmtAugAssign& n) {
    head("AugAssign", n.range);
    expr(*n.target);
    out += ',';
    out += debug_name(n.op);
    out += ',';
    expr(*n.value);
    out += ')';
  }
  void statement(const StmtAnnAssign& n) {
    head("AnnAssign", n.range);
    expr(*n.target);
    out += ',';
    expr(*n.annotation);
    out += ',';
    optional(n.value.get());
    // The last field is CPython's `simple` flag: 1 when the target is a bare name, as in `x: int`,
    // and 0 for `a.b: int` or `(x): int`.
    out += n.simple ? ",1)" : ",0)";
  }
  void statement(const StmtFor& n) {
    head(n.is_async ? "AsyncFor" : "For", n.range);
    expr(*n.target);
    out += ',';
    expr(*n.iter);
    out += ',';
    body(n.body);
    out += ',';
    body(n.orelse);
    out += ')';
  }
  void statement(const StmtWhile& n) {
    head("While", n.range);
    expr(*n.test);
    out += ',';
    body(n.body);
    out += ',';
    body(n.orelse);
    out += ')';
  }
  void statement(const StmtIf& n) {
    head("If", n.range);
    expr(*n.test);
    out += ',';
    body(n.body);
    out += ',';
    clauses(n.elif_else_clauses, 0, n.range.end());
    out += ')';
  }
  void statement(const StmtWith& n) {
    head(n.is_async ? "AsyncWith" : "With", n.range);
    out += '[';
    joined(n.items, ',', [this](const WithItem& item) {
      out += "Item(";
      expr(item.context_expr);
      out += ',';
      optional(item.optional_vars.get());
      out += ')';
    });
    out += "],";
    body(n.body);
    out += ')';
  }
  void statement(const StmtMatch& n) {
    head("Match", n.range);
    expr(*n.subject);
    out += ",[";
    joined(n.cases, ',', [this](const MatchCase& c) {
      out += "Case(";
      pattern(c.pattern);
      out += ',';
      optional(c.guard.get());
      out += ',';
      body(c.body);
      out += ')';
    });
    out += "])";
  }
  void statement(const StmtRaise& n) {
    head("Raise", n.range);
    optional(n.exc.get());
    out += ',';
    optional(n.cause.get());
    out += ')';
  }
  void statement(const StmtTry& n) {
    head(n.is_star ? "TryStar" : "Try", n.range);
    body(n.body);
    out += ",[";
    joined(n.handlers, ',', [this](const ExceptHandler& h) {
      head("Handler", h.range);
      // A bare `except:` has neither type nor name and gives `-,-`.
      optional(h.type.get());
      out += ',';
      optional_name(h.name);
      out += ',';
      body(h.body);
      out += ')';
    });
    out += "],";
    body(n.orelse);
    out += ',';
    body(n.finalbody);
    out += ')';
  }
  void statement(const StmtAssert& n) {
    head("Assert", n.range);
    expr(*n.test);
    out += ',';
    optional(n.msg.get());
    out += ')';
  }
  void statement(const StmtImport& n) {
    head("Import", n.range);
    aliases(n.names);
    out += ')';
  }
  void statement(const StmtImportFrom& n) {
    head("ImportFrom", n.range);
    optional_name(n.module);
    // to_string returns a std::string, so adding the comma joins text rather than numbers. `from
    // .. import a` has no module and level 2, which gives `-,2,`.
    out += ',' + std::to_string(n.level) + ',';
    aliases(n.names);
    out += ')';
  }
  void names(const char* kind, TextRange r, const ThinList<Identifier>& list) {
    head(kind, r);
    joined(list, ',', [this](const Identifier& name) { out += name.id.view(); });
    out += ')';
  }
  void statement(const StmtGlobal& n) { names("Global", n.range, n.names); }
  void statement(const StmtNonlocal& n) { names("Nonlocal", n.range, n.names); }
  void statement(const StmtExpr& n) {
    head("Expr", n.range);
    expr(*n.value);
    out += ')';
  }
  // For statements without children: no parentheses follow, so the caller has nothing to close.
  void leaf(const char* kind, TextRange r) {
    out += kind;
    range(r);
  }
  void statement(const StmtPass& n) { leaf("Pass", n.range); }
  void statement(const StmtBreak& n) { leaf("Break", n.range); }
  void statement(const StmtContinue& n) { leaf("Continue", n.range); }
  void statement(const StmtIpyEscapeCommand& n) { leaf("IpyEscape", n.range); }

  // -------------------------------------------------------------- patterns

  void patterns(const ThinList<Pattern>& list) {
    joined(list, ',', [this](const Pattern& p) { pattern(p); });
  }

  void pattern(const Pattern& p) {
    p.visit([this](const auto& node) { pattern_record(node); });
  }

  void pattern_record(const PatternMatchValue& n) {
    head("MatchValue", n.range);
    expr(*n.value);
    out += ')';
  }
  void pattern_record(const PatternMatchSingleton& n) {
    head("MatchSingleton", n.range);
    out += n.value == Singleton::None ? "None" : n.value == Singleton::True ? "True" : "False";
    out += ')';
  }
  void pattern_record(const PatternMatchSequence& n) {
    head("MatchSequence", n.range);
    patterns(n.patterns);
    out += ')';
  }
  void pattern_record(const PatternMatchMapping& n) {
    head("MatchMapping", n.range);
    // Keys and patterns are written as two lists in the same order, so the first key goes with the
    // first pattern. The name after `**` comes last, or `-` without one.
    list(n.keys);
    out += ';';
    patterns(n.patterns);
    out += ';';
    optional_name(n.rest);
    out += ')';
  }
  void pattern_record(const PatternMatchClass& n) {
    head("MatchClass", n.range);
    expr(*n.cls);
    out += ';';
    patterns(n.arguments.patterns);
    out += ';';
    joined(n.arguments.keywords, ',', [this](const PatternKeyword& k) {
      out += k.attr.id.view();
      out += '=';
      pattern(k.pattern);
    });
    out += ')';
  }
  void pattern_record(const PatternMatchStar& n) {
    head("MatchStar", n.range);
    optional_name(n.name);
    out += ')';
  }
  void pattern_record(const PatternMatchAs& n) {
    head("MatchAs", n.range);
    // Both parts may be absent: `_` gives `-,-`, a plain capture `x` gives `-,x`, and `p as x` has
    // both.
    if (n.pattern)
      pattern(*n.pattern);
    else
      out += '-';
    out += ',';
    optional_name(n.name);
    out += ')';
  }
  void pattern_record(const PatternMatchOr& n) {
    head("MatchOr", n.range);
    patterns(n.patterns);
    out += ')';
  }
};

}  // namespace

// Each call has its own Dumper, so the text starts empty and positions start switched on. The move
// is needed because a member, unlike a local variable, is not moved implicitly on return.
std::string oracle_dump(const PyExpr& expr) {
  Dumper dumper;
  dumper.expr(expr);
  return std::move(dumper.out);
}

std::string oracle_dump(const ModModule& module) {
  Dumper dumper;
  // The statements are joined without the brackets that body puts around a nested block.
  dumper.joined(module.body, ';', [&dumper](const PyStmt& statement) { dumper.stmt(statement); });
  return std::move(dumper.out);
}

std::string oracle_dump(const Pattern& pattern) {
  Dumper dumper;
  dumper.pattern(pattern);
  return std::move(dumper.out);
}

std::string oracle_dump(const Parameters& parameters) {
  Dumper dumper;
  dumper.parameters(&parameters);
  return std::move(dumper.out);
}

// Each useful line holds the source in hex, a tab and the expected dump. Hex lets a source contain
// line breaks and tabs without disturbing this format.
std::vector<OracleCase> run_expression_oracle(const std::string& arguments) {
  const std::string output = tolvo_test::python_output("'" VESK_EXPRESSION_ORACLE_SCRIPT "' " + arguments);
  std::vector<OracleCase> cases;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    // Hex has no tab, so the first one is the border; any later tab stays in the dump.
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    cases.push_back(OracleCase{tolvo_test::from_hex(std::string_view(line).substr(0, tab)), line.substr(tab + 1)});
  }
  // Without this check a script that printed nothing would leave the callers' loops empty and
  // their tests green. It is EXPECT because ASSERT returns without a value and so cannot be used
  // in this function.
  EXPECT_FALSE(cases.empty()) << "expression_oracle.py " << arguments << " gave no cases";
  return cases;
}

}  // namespace vesk::testing
