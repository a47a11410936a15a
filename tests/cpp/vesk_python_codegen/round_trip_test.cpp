// Random expression trees printed by the generator and read back by the
// interpreter's own parser: the tree it reads must be the tree we built.
//
// Each random tree comes with the `ast.dump` text of the same expression,
// built beside it; ast_dump_oracle.py parses the generated text of every tree
// and dumps what it reads. A missing or extra pair of parentheses that
// changes the tree, a wrong escape or a wrong number spelling shows as a
// difference (a redundant pair of parentheses does not; the hand-written
// cases check those).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "builders.h"
#include "test_support/command_output.h"
#include "vesk_python_ast/debug_names.h"
#include "vesk_python_codegen/generator.h"
#include "vesk_python_literal/escape.h"
#include "vesk_python_literal/float.h"

#ifndef VESK_AST_DUMP_ORACLE_SCRIPT
#error "VESK_AST_DUMP_ORACLE_SCRIPT must name ast_dump_oracle.py"
#endif

namespace codegen_test {
namespace {

// Pairs an expression with the text `ast.dump` must give for it. Callers move `expr` into the
// parent node and read `dump` afterwards, so the two are built together but used separately.
struct Tree {
  PyExpr expr;
  std::string dump;
};

// Where a tree stands.
enum Place : unsigned {
  kAnywhere = 0,
  // The whole expression: no bare `:=` or `yield`, which only statements allow.
  kRoot = 1,
  // A place where `*value` may stand.
  kStarOk = 2,
  // Inside an f-string replacement field: no backslash and no double quote
  // may appear (the interpreter reads these fields with its older rules).
  kField = 4,
};

// Spells a list as `ast.dump` does: no items give `[]`, two give `[a, b]`.
std::string joined(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out + "]";
}

// Spells text as Python's `repr` would. The single quote is only a preference: the layout picks
// the quote, and the same one must open and close the literal.
std::string python_repr(std::string_view text) {
  const EscapeLayout layout = string_escape_layout(text, '\'');
  std::string out(1, layout.quote);
  append_escaped_string(out, text, layout);
  return out + layout.quote;
}


// Draws trees from one seeded generator, so a given seed repeats the same sequence of trees.
// `expr` picks a node kind and calls itself through the helpers for the children; each step builds
// the node and its expected dump from the same random choices, which is what makes the two
// comparable.
class RandomTrees {
 public:
  explicit RandomTrees(uint32_t seed) : random_(seed) {}

  // The parameter counter restarts here, so each tree names its lambda parameters from `p0`. A
  // depth of 5 bounds the nesting.
  Tree root() {
    lambda_params_ = 0;
    return expr(5, kRoot);
  }

 private:
  // Gives 0 to n - 1, as the distribution includes both ends. `n` must be at least 1.
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  bool chance(int percent) { return below(100) < percent; }

  Tree name_tree(std::string_view id, ExprContext ctx = ExprContext::Load) {
    return {name(id, ctx), "Name(id='" + std::string(id) + "', ctx=" + (ctx == ExprContext::Store ? "Store()" : "Load()") + ")"};
  }

  // Joins up to five pieces. With `plain` only the first four are drawn (`a`, `b`, space, `z`),
  // which need neither a backslash nor a quote and so fit inside a replacement field.
  std::string random_text(bool plain) {
    static const char* const kPieces[] = {"a", "b", " ", "z", "'", "\"", "\\", "\n", "\t", std::string_view("\0", 1).data(),
                                          "\x7f", "\u00e9", "\U0001F600", "\u200b", "\ue000", "{", "}", "\r", "\u00a0"};
    std::string text;
    for (int n = below(6); n > 0; --n) {
      // The 19 must equal the number of pieces, and the first four must stay the harmless ones.
      const int i = below(plain ? 4 : 19);
      // Piece 9 is the NUL character. Appending it as a C string would add nothing, since the
      // string ends at that byte, so it is appended as a single character.
      if (i == 9) text += '\0'; else text += kPieces[i];
    }
    return text;
  }

  // Builds a node without children. Cases 6 to 9 fall to the default, so four leaves in ten are
  // names.
  Tree leaf(unsigned place) {
    switch (below(10)) {
      case 0: {
        // Half the integers are small, the rest use the full 64-bit range. None is negative,
        // because Python reads `-1` as a unary minus applied to the constant 1, which is a
        // different tree.
        const uint64_t v = chance(50) ? below(100) : random_();
        return {integer(v), "Constant(value=" + std::to_string(v) + ")"};
      }
      case 1: {
        // The values sit around the switch between plain and exponent notation (1e15 and 1e16,
        // 0.0001 and 1.5e-5) and at the limits of precision, such as 5e-324, the smallest positive
        // double.
        static const double kValues[] = {0.0, 0.5, 1.5, 3.0, 1e16, 1e15, 1.5e-5, 0.0001, 1e100, 0.1, 5e-324, 0.9999999999999999};
        double v = kValues[below(12)];
        if (chance(30)) v = std::uniform_real_distribution<double>(0, 1e6)(random_);
        std::string text;
        append_float_literal(text, v);
        return {real(v), "Constant(value=" + text + ")"};
      }
      case 2: {
        // Each text is both the source of the number and its spelling in the dump. Python prints
        // an imaginary part without a trailing `.0`, so 2 is written `2j`.
        static const char* const kImag[] = {"2", "0.5", "1.5", "10", "0"};
        const int i = below(5);
        return {imaginary(std::stod(kImag[i])), std::string("Constant(value=") + kImag[i] + "j)"};
      }
      case 3: {
        const std::string text = random_text(place & kField);
        uint8_t flags = static_cast<uint8_t>(below(8));  // quotes, triple quotes, `u`
        // Only the quote choice is restricted in a field; triple quotes and the `u` prefix may
        // still be drawn.
        if (place & kField) flags &= ~StringLiteralFlags::DOUBLE_QUOTES;
        // `ast.dump` shows `kind` only for literals written with the `u` prefix.
        const char* kind = flags & StringLiteralFlags::U_PREFIX ? ", kind='u'" : "";
        return {string(text, flags), "Constant(value=" + python_repr(text) + kind + ")"};
      }
      case 4: {
        std::string value;
        // Outside a field any byte from 0 to 255 may occur. Inside one only the letters a to z do,
        // so that no escape, and hence no backslash, is needed.
        for (int n = below(5); n > 0; --n) value += static_cast<char>(place & kField ? 'a' + below(26) : below(256));
        uint8_t flags = static_cast<uint8_t>(below(4));
        if (place & kField) flags &= ~BytesLiteralFlags::DOUBLE_QUOTES;
        const char quote = bytes_quote(value, '\'');
        std::string repr = "b";
        repr += quote;
        append_escaped_bytes(repr, value, quote);
        return {bytes(value, flags), "Constant(value=" + repr + quote + ")"};
      }
      case 5: {
        switch (below(4)) {
          case 0: return {boolean(true), "Constant(value=True)"};
          case 1: return {boolean(false), "Constant(value=False)"};
          case 2: return {none(), "Constant(value=None)"};
          default: return {ellipsis(), "Constant(value=Ellipsis)"};
        }
      }
      default: {
        static const char* const kNames[] = {"a", "b", "x", "y", "f", "\u00e9l\u00e8ve"};
        return name_tree(kNames[below(6)]);
      }
    }
  }

  // Picks a node kind at random and builds its children one level shallower. Kinds that `place`
  // does not allow fall back to a leaf, so the function returns a valid tree for any place. The
  // depth test uses `<=` because lambda defaults pass `depth - 2`, which can be -1.
  Tree expr(int depth, unsigned place) {
    if (depth <= 0 || chance(15)) return leaf(place);
    // Only the field restriction is inherited. Being the root, or being allowed a star, holds for
    // this node alone and must not reach its children.
    const unsigned inner = place & kField;
    switch (below(24)) {
      case 0: {
        // The bound is the number of Python's binary operators; the cast relies on the enumerators
        // running from 0 to 12.
        const auto op = static_cast<BinaryOperator>(below(13));
        // Children are drawn in separate declarators, which run from left to right. Drawn as
        // function arguments, their order would be unspecified and the trees could differ between
        // compilers.
        Tree l = expr(depth - 1, inner), r = expr(depth - 1, inner);
        return {binary(std::move(l.expr), op, std::move(r.expr)),
                "BinOp(left=" + l.dump + ", op=" + std::string(debug_name(op)) + "(), right=" + r.dump + ")"};
      }
      case 1: {
        const auto op = static_cast<UnaryOperator>(below(4));
        Tree o = expr(depth - 1, inner);
        return {unary(op, std::move(o.expr)), "UnaryOp(op=" + std::string(debug_name(op)) + "(), operand=" + o.dump + ")"};
      }
      case 2: {
        const auto op = chance(50) ? BoolOperator::And : BoolOperator::Or;
        // Two or three operands. A child may be a `BoolOp` with the same operator: `a and (b and
        // c)` must keep its parentheses, since without them Python reads one node with three
        // values.
        ThinList<PyExpr> values;
        std::vector<std::string> dumps;
        for (int n = 2 + below(2); n > 0; --n) {
          Tree v = expr(depth - 1, inner);
          values.push_back(std::move(v.expr));
          dumps.push_back(v.dump);
        }
        return {ExprBoolOp{.op = op, .values = std::move(values)},
                std::string("BoolOp(op=") + (op == BoolOperator::And ? "And()" : "Or()") + ", values=" + joined(dumps) + ")"};
      }
      case 3: {
        Tree left = expr(depth - 1, inner);
        ExprCompare e{.left = std::move(left.expr)};
        std::vector<std::string> ops, comparators;
        // With two operators this is a chain such as `a < b < c`, which Python keeps as a single
        // `Compare` with two ops and two comparators.
        for (int n = 1 + below(2); n > 0; --n) {
          const auto op = static_cast<CompareOperator>(below(10));
          Tree c = expr(depth - 1, inner);
          e.ops.push_back(CompareOperator(op));
          e.comparators.push_back(std::move(c.expr));
          ops.push_back(std::string(debug_name(op)) + "()");
          comparators.push_back(c.dump);
        }
        return {std::move(e), "Compare(left=" + left.dump + ", ops=" + joined(ops) + ", comparators=" + joined(comparators) + ")"};
      }
      case 4: {
        // The builder takes the parts in source order (body, test, orelse), while the dump lists
        // the test first.
        Tree body = expr(depth - 1, inner), test = expr(depth - 1, inner), orelse = expr(depth - 1, inner);
        return {conditional(std::move(body.expr), std::move(test.expr), std::move(orelse.expr)),
                "IfExp(test=" + test.dump + ", body=" + body.dump + ", orelse=" + orelse.dump + ")"};
      }
      case 5: return lambda_tree(depth, inner);
      case 6: {
        if (place & kRoot) return leaf(place);
        // These names differ from the comprehension targets `t0` to `t2`, so no `:=` rebinds an
        // iteration variable.
        const std::string target = "w" + std::to_string(below(3));
        Tree value = expr(depth - 1, inner);
        return {named(target, std::move(value.expr)),
                "NamedExpr(target=Name(id='" + target + "', ctx=Store()), value=" + value.dump + ")"};
      }
      case 7: {
        // At the root a tuple with a starred element keeps its parentheses.
        auto [elts, dumps] = elements(depth, inner | kStarOk, below(4));
        return {ExprTuple{.elts = std::move(elts)}, "Tuple(elts=" + joined(dumps) + ", ctx=Load())"};
      }
      case 8: {
        auto [elts, dumps] = elements(depth, inner | kStarOk, below(4));
        return {ExprList{.elts = std::move(elts)}, "List(elts=" + joined(dumps) + ", ctx=Load())"};
      }
      case 9: {
        auto [elts, dumps] = elements(depth, inner | kStarOk, below(3));
        // Python has no literal for an empty set, as `{}` is a dict. The expected reading is
        // therefore a call of the name `set`.
        if (elts.empty()) return {set(), "Call(func=Name(id='set', ctx=Load()), args=[], keywords=[])"};
        return {ExprSet{.elts = std::move(elts)}, "Set(elts=" + joined(dumps) + ")"};
      }
      case 10: {
        ExprDict e;
        std::vector<std::string> keys, values;
        for (int n = below(3); n > 0; --n) {
          Tree v = expr(depth - 1, inner);
          if (chance(25)) {
            e.items.push_back(unpack(std::move(v.expr)));
            // A `**value` entry has no key, and the dump marks it with a bare `None`. A key that
            // is the constant None reads `Constant(value=None)` instead, so the two stay distinct.
            keys.push_back("None");
          } else {
            Tree k = expr(depth - 1, inner);
            e.items.push_back(item(std::move(k.expr), std::move(v.expr)));
            keys.push_back(k.dump);
          }
          values.push_back(v.dump);
        }
        return {std::move(e), "Dict(keys=" + joined(keys) + ", values=" + joined(values) + ")"};
      }
      case 11: return call_tree(depth, inner);
      case 12: {
        // The value may be an integer leaf, where the dot needs care: `1.real` would be read as
        // the float `1.` followed by a name.
        Tree value = expr(depth - 1, inner);
        static const char* const kAttrs[] = {"real", "x", "__class__"};
        const char* attr = kAttrs[below(3)];
        return {attribute(std::move(value.expr), attr), "Attribute(value=" + value.dump + ", attr='" + attr + "', ctx=Load())"};
      }
      case 13: return subscript_tree(depth, inner);
      case 14: {
        Tree value = expr(depth - 1, inner);
        return {await(std::move(value.expr)), "Await(value=" + value.dump + ")"};
      }
      case 15: {
        if (place & kRoot) return leaf(place);
        if (chance(30)) return {yield(), "Yield()"};
        Tree value = expr(depth - 1, inner);
        return {yield(std::move(value.expr)), "Yield(value=" + value.dump + ")"};
      }
      case 16: {
        if (place & kRoot) return leaf(place);
        Tree value = expr(depth - 1, inner);
        return {yield_from(std::move(value.expr)), "YieldFrom(value=" + value.dump + ")"};
      }
      case 17:
      case 18: return comprehension_tree(depth, inner);
      case 19:
      case 20:
        // An f-string tree uses double quotes on the outside, which a field may not contain, so
        // f-strings are not nested through fields.
        if (place & kField) return leaf(place);
        return fstring_tree(depth);
      case 21: {
        if (!(place & kStarOk)) return leaf(place);
        Tree value = expr(depth - 1, inner);
        return {starred(std::move(value.expr)), "Starred(value=" + value.dump + ", ctx=Load())"};
      }
      default: return leaf(place);
    }
  }

  // Builds `count` children for a tuple, list or set. `depth` is that of the parent; the decrement
  // happens here.
  std::pair<ThinList<PyExpr>, std::vector<std::string>> elements(int depth, unsigned place, int count) {
    ThinList<PyExpr> elts;
    std::vector<std::string> dumps;
    for (; count > 0; --count) {
      Tree t = expr(depth - 1, place);
      elts.push_back(std::move(t.expr));
      dumps.push_back(t.dump);
    }
    return {std::move(elts), std::move(dumps)};
  }

  Tree lambda_tree(int depth, unsigned inner) {
    // Some lambdas have no parameter object at all. The branch below can also end up with an empty
    // one, and both give the same dump.
    if (chance(30)) {
      Tree body = expr(depth - 1, inner);
      return {lambda(std::nullopt, std::move(body.expr)),
              "Lambda(args=arguments(posonlyargs=[], args=[], kwonlyargs=[], kw_defaults=[], defaults=[]), body=" + body.dump + ")"};
    }
    Parameters p;
    std::vector<std::string> posonly, args, kwonly, kw_defaults, defaults;
    std::string vararg, kwarg;
    // The counter runs through the whole tree, so neither one lambda nor a nested pair repeats a
    // parameter name.
    auto fresh = [&] { return "p" + std::to_string(lambda_params_++); };
    // Shared by both positional lists: once a parameter has a default, each later positional one
    // must have one too, or Python rejects the lambda. If the last positional-only parameter has a
    // default, all of `args` get one.
    bool defaulted = false;
    auto positional = [&](ThinList<ParameterWithDefault>& list, std::vector<std::string>& dumps) {
      for (int n = below(3); n > 0; --n) {
        const std::string id = fresh();
        ParameterWithDefault param{.parameter = Parameter{.name = Identifier{.id = Name(id)}}};
        if (defaulted || chance(30)) {
          defaulted = true;
          Tree d = expr(depth - 2, inner);
          param.default_ = std::move(d.expr);
          defaults.push_back(d.dump);
        }
        list.push_back(std::move(param));
        dumps.push_back("arg(arg='" + id + "')");
      }
    };
    // Positional-only parameters come first, because `defaulted` and the common `defaults` list
    // follow source order across both lists. Python assigns those defaults to the last positional
    // parameters.
    positional(p.posonlyargs, posonly);
    positional(p.args, args);
    if (chance(40)) {
      const std::string id = fresh();
      p.vararg = Parameter{.name = Identifier{.id = Name(id)}};
      vararg = ", vararg=arg(arg='" + id + "')";
    }
    // Keyword-only defaults are independent of each other, so `kw_defaults` has one entry per
    // parameter, with `None` where there is no default.
    for (int n = below(3); n > 0; --n) {
      const std::string id = fresh();
      ParameterWithDefault param{.parameter = Parameter{.name = Identifier{.id = Name(id)}}};
      if (chance(50)) {
        Tree d = expr(depth - 2, inner);
        param.default_ = std::move(d.expr);
        kw_defaults.push_back(d.dump);
      } else {
        kw_defaults.push_back("None");
      }
      p.kwonlyargs.push_back(std::move(param));
      kwonly.push_back("arg(arg='" + id + "')");
    }
    if (chance(40)) {
      const std::string id = fresh();
      p.kwarg = Parameter{.name = Identifier{.id = Name(id)}};
      kwarg = ", kwarg=arg(arg='" + id + "')";
    }
    Tree body = expr(depth - 1, inner);
    return {lambda(std::move(p), std::move(body.expr)),
            "Lambda(args=arguments(posonlyargs=" + joined(posonly) + ", args=" + joined(args) + vararg +
                ", kwonlyargs=" + joined(kwonly) + ", kw_defaults=" + joined(kw_defaults) + kwarg +
                ", defaults=" + joined(defaults) + "), body=" + body.dump + ")"};
  }

  Tree call_tree(int depth, unsigned inner) {
    Tree func = expr(depth - 1, inner);
    std::vector<Arg> call_args;
    std::vector<std::string> args, keywords;
    if (chance(15)) {
      // Kind 3 is a generator. As the only argument it can go without its own parentheses, as in
      // `f(x for x in y)`, but keywords may still be added below, and then Python requires them.
      Tree g = comprehension_tree(depth, inner, 3);
      call_args.push_back(pos(std::move(g.expr)));
      args.push_back(g.dump);
    } else {
      for (int n = below(3); n > 0; --n) {
        Tree a = expr(depth - 1, inner | kStarOk);
        call_args.push_back(pos(std::move(a.expr)));
        args.push_back(a.dump);
      }
    }
    for (int n = below(3); n > 0; --n) {
      Tree v = expr(depth - 1, inner);
      if (chance(30)) {
        call_args.push_back(double_star(std::move(v.expr)));
        keywords.push_back("keyword(value=" + v.dump + ")");
      } else {
        // The number counts `**` entries too, so names can skip, as in `k0, **x, k2`, but never
        // repeat within one call.
        const std::string k = "k" + std::to_string(keywords.size());
        call_args.push_back(kw(k, std::move(v.expr)));
        keywords.push_back("keyword(arg='" + k + "', value=" + v.dump + ")");
      }
    }
    return {call(std::move(func.expr), std::move(call_args)),
            "Call(func=" + func.dump + ", args=" + joined(args) + ", keywords=" + joined(keywords) + ")"};
  }

  // Each bound is present with a 60 percent chance. With none the dump is `Slice()`, the reading
  // of a bare `:`. Callers must place the result directly in a subscript or in a tuple directly
  // under one, as slices are valid nowhere else.
  Tree slice_tree(int depth, unsigned inner) {
    ExprSlice e;
    std::string dump = "Slice(";
    const char* names[] = {"lower", "upper", "step"};
    OptBox<PyExpr>* bounds[] = {&e.lower, &e.upper, &e.step};
    for (int i = 0; i < 3; ++i) {
      if (!chance(60)) continue;
      Tree t = expr(depth - 1, inner);
      *bounds[i] = std::move(t.expr);
      // Absent bounds leave no trace in the dump, so the separator depends on whether something
      // was written already. Child dumps end in `)`, so a last character of `(` means nothing was.
      if (dump.back() != '(') dump += ", ";
      dump += std::string(names[i]) + "=" + t.dump;
    }
    return {std::move(e), dump + ")"};
  }

  Tree subscript_tree(int depth, unsigned inner) {
    Tree value = expr(depth - 1, inner);
    Tree index = [&]() -> Tree {
      switch (below(3)) {
        case 0: return slice_tree(depth, inner);
        case 1: {
          ThinList<PyExpr> elts;
          std::vector<std::string> dumps;
          // A tuple of one element is possible and must be told apart from a plain index: `x[a,]`
          // is not `x[a]`.
          for (int n = 1 + below(2); n > 0; --n) {
            Tree t = chance(50) ? slice_tree(depth, inner) : expr(depth - 1, inner | kStarOk);
            elts.push_back(std::move(t.expr));
            dumps.push_back(t.dump);
          }
          return {ExprTuple{.elts = std::move(elts)}, "Tuple(elts=" + joined(dumps) + ", ctx=Load())"};
        }
        // No star is allowed here, because Python reads `x[*a]` as a one-element tuple rather than
        // as a bare starred index.
        default: return expr(depth - 1, inner);
      }
    }();
    return {subscript(std::move(value.expr), std::move(index.expr)),
            "Subscript(value=" + value.dump + ", slice=" + index.dump + ", ctx=Load())"};
  }

  // A comprehension target is a single name or a pair. The pair and both its names carry the
  // `Store` context, which the dump shows.
  Tree target() {
    if (chance(60)) return name_tree("t" + std::to_string(below(3)), ExprContext::Store);
    Tree a = name_tree("t0", ExprContext::Store), b = name_tree("t1", ExprContext::Store);
    return {ExprTuple{.elts = list_of<PyExpr>(std::move(a.expr), std::move(b.expr)), .ctx = ExprContext::Store},
            "Tuple(elts=[" + a.dump + ", " + b.dump + "], ctx=Store())"};
  }

  // A comprehension of kind `kind` (0 list, 1 set, 2 dict, 3 generator; -1
  // any).
  Tree comprehension_tree(int depth, unsigned inner, int kind = -1) {
    if (kind < 0) kind = below(4);
    ThinList<Comprehension> clauses;
    std::vector<std::string> dumps;
    for (int n = 1 + below(2); n > 0; --n) {
      Tree t = target(), it = expr(depth - 1, inner);
      Comprehension c{.target = std::move(t.expr), .iter = std::move(it.expr), .is_async = chance(20)};
      std::vector<std::string> ifs;
      for (int k = below(2); k > 0; --k) {
        Tree cond = expr(depth - 1, inner);
        c.ifs.push_back(std::move(cond.expr));
        ifs.push_back(cond.dump);
      }
      dumps.push_back("comprehension(target=" + t.dump + ", iter=" + it.dump + ", ifs=" + joined(ifs) +
                      ", is_async=" + (c.is_async ? "1" : "0") + ")");
      clauses.push_back(std::move(c));
    }
    // Ends with the parenthesis that closes the whole node, so the returns below only open one.
    const std::string generators = ", generators=" + joined(dumps) + ")";
    // For a dict comprehension this is the key; the value is drawn in its own case.
    Tree elt = expr(depth - 1, inner);
    switch (kind) {
      case 0: return {ExprListComp{.elt = std::move(elt.expr), .generators = std::move(clauses)}, "ListComp(elt=" + elt.dump + generators};
      case 1: return {ExprSetComp{.elt = std::move(elt.expr), .generators = std::move(clauses)}, "SetComp(elt=" + elt.dump + generators};
      case 2: {
        Tree value = expr(depth - 1, inner);
        return {ExprDictComp{.key = std::move(elt.expr), .value = std::move(value.expr), .generators = std::move(clauses)},
                "DictComp(key=" + elt.dump + ", value=" + value.dump + generators};
      }
      default:
        return {ExprGenerator{.elt = std::move(elt.expr), .generators = std::move(clauses)}, "GeneratorExp(elt=" + elt.dump + generators};
    }
  }

  // The elements of an f-string or of a format specifier, and the values of
  // their JoinedStr (adjacent texts are one constant; empty ones vanish).
  std::pair<ThinList<InterpolatedStringElement>, std::string> fstring_elements(int depth, int count, bool spec) {
    // With `spec` set, the elements are those of a format specifier: simple text and fields that
    // have neither a conversion nor a specifier of their own, which ends the recursion after one
    // level.
    ThinList<InterpolatedStringElement> elements;
    std::vector<std::string> values;
    // Collects literal text until a field interrupts it. The elements `a` and `b` in a row stay
    // separate in the built tree, but Python reads back one constant `ab`.
    std::string pending;
    auto flush = [&] {
      if (!pending.empty()) values.push_back("Constant(value=" + python_repr(pending) + ")");
      pending.clear();
    };
    for (; count > 0; --count) {
      if (chance(40)) {
        std::string t = spec ? std::string(">") + std::to_string(below(20)) : random_text(false);
        pending += t;
        elements.push_back(text(t));
        continue;
      }
      if (!spec && chance(15)) {
        // A self-documenting field whose recorded source is what prints.
        pending += "y=";
        elements.push_back(debug_field(name("y"), "", "y", "="));
        flush();
        values.push_back("FormattedValue(value=Name(id='y', ctx=Load()), conversion=114)");
        continue;
      }
      // Text before the field must become its own constant first, or the values would be out of
      // order.
      flush();
      Tree e = expr(depth - 1, kField);
      InterpolatedElement field{.expression = std::move(e.expr)};
      static const ConversionFlag kConversions[] = {ConversionFlag::None, ConversionFlag::Str, ConversionFlag::Repr,
                                                    ConversionFlag::Ascii};
      field.conversion = spec ? ConversionFlag::None : kConversions[below(4)];
      // The enumerator's number is printed as it is, so it must match Python's: -1 for none,
      // otherwise the character code of the conversion letter.
      std::string dump = "FormattedValue(value=" + e.dump + ", conversion=" + std::to_string(static_cast<int>(field.conversion));
      if (!spec && chance(30)) {
        auto [spec_elements, spec_dump] = fstring_elements(depth - 1, 1 + below(2), true);
        field.format_spec = InterpolatedStringFormatSpec{.elements = std::move(spec_elements)};
        dump += ", format_spec=" + spec_dump;
      }
      elements.push_back(std::move(field));
      values.push_back(dump + ")");
    }
    // Text after the last field is still pending here.
    flush();
    return {std::move(elements), "JoinedStr(values=" + joined(values) + ")"};
  }

  // Zero to three elements; with none the dump is `JoinedStr(values=[])`.
  Tree fstring_tree(int depth) {
    auto [elements, dump] = fstring_elements(depth, below(4), false);
    // Double quotes outside, so that strings in fields (single-quoted, see
    // kField) never repeat them.
    const uint8_t flags = FStringFlags::DOUBLE_QUOTES | (chance(20) ? FStringFlags::TRIPLE_QUOTED : 0);
    return {ExprFString{.value = FStringValue::single(FString{.elements = std::move(elements), .flags = FStringFlags{flags}})},
            dump};
  }

  // Every choice draws from this one state, so adding or removing a draw changes all the trees
  // after it.
  std::mt19937_64 random_;
  int lambda_params_ = 0;
};

// Writes all generated sources to one file, one per line, and runs the oracle once for the lot.
// Answers are matched to trees by line number alone, so sources, expected dumps and output must
// stay in step.
TEST(GeneratorRoundTrip, InterpreterReadsBackTheSameTree) {
  constexpr int kTrees = 20000;
  RandomTrees trees(2024);
  std::vector<std::string> expected;
  std::string text;
  for (int i = 0; i < kTrees; ++i) {
    Tree tree = trees.root();
    const std::string source = expression_to_source(tree.expr);
    // A raw newline in one source would split it over two lines and shift every later comparison,
    // so the test stops at once.
    ASSERT_EQ(source.find('\n'), std::string::npos) << source;
    text += source + "\n";
    expected.push_back(tree.dump);
  }
  // The process id keeps test runs going on at the same time from sharing a file.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("vesk_codegen_round_trip_" + std::to_string(getpid()) + ".txt");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before Python opens it. Binary mode keeps the newlines as written.
  std::ofstream(path, std::ios::binary) << text;
  const std::string dumps = tolvo_test::python_output(VESK_AST_DUMP_ORACLE_SCRIPT " " + path.string());
  std::filesystem::remove(path);

  // Splits the text again for the failure messages only. Each source was followed by a newline, so
  // `find` succeeds on every pass and index i here matches index i in `expected`.
  std::vector<std::string> sources;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    sources.push_back(text.substr(start, end - start));
  }
  size_t line = 0;
  int failures = 0;
  for (size_t start = 0, end; start < dumps.size() && line < expected.size(); start = end + 1, ++line) {
    end = dumps.find('\n', start);
    const std::string actual = dumps.substr(start, end - start);
    if (actual != expected[line]) {
      ADD_FAILURE() << "generated: " << sources[line] << "\n     read: " << actual << "\n    built: " << expected[line];
      // Stops after ten differences, as one generator error tends to show in many trees. The
      // return also skips the count check below.
      if (++failures == 10) return;
    }
  }
  // Fewer answers than trees end the loop early with every compared line equal, so the count has
  // to be checked separately.
  EXPECT_EQ(line, expected.size()) << "Python did not answer for every tree";
}

}  // namespace
}  // namespace codegen_test
