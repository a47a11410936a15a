// The source generator on hand-built trees: parentheses, every construct's
// spelling, literals, f-strings and t-strings, and the generator's settings.
#include "vesk_python_codegen/generator.h"

#include <limits>

#include <gtest/gtest.h>

#include "builders.h"
#include "vesk_python_codegen/precedence.h"

namespace codegen_test {
namespace {

using B = BinaryOperator;
using U = UnaryOperator;
using C = CompareOperator;

// A tree and the exact text expected for it, blanks and quotes included.
struct Case {
  PyExpr expr;
  const char* text;
};

template <size_t N>
void expect_cases(const Case (&cases)[N]) {
  for (const Case& c : cases) EXPECT_EQ(expression_to_source(c.expr), c.text);
}

// These are functions and not shared constants because the builders take their operands by value
// and move them into the new node. Every use gets a fresh leaf.
PyExpr x() { return name("x"); }
PyExpr a() { return name("a"); }
PyExpr b() { return name("b"); }
PyExpr c() { return name("c"); }

// Walks the precedence ladder from `|` up to `await`, then the places that set their own level:
// subscripts, call arguments, assignment expressions and `yield`.
TEST(GeneratorParentheses, OnlyWherePrecedenceNeedsThem) {
  // For left-associative operators an equal-level operand needs parentheses on the right only: `a
  // - (b - c)` but `a - b - c`. Power is the mirror image: `(a ** b) ** c` but `a ** b ** c`. Some
  // expected parentheses go beyond what Python's grammar demands, such as `2 ** (-x)`, `f((x :=
  // 1))` and `yield from (a + b)`; they are part of the pinned output. `(1).real` is needed, since
  // `1.real` does not parse, while `1.5.real` does.
  const Case cases[] = {
      {binary(a(), B::Sub, binary(b(), B::Sub, c())), "a - (b - c)"},
      {binary(binary(a(), B::Sub, b()), B::Sub, c()), "a - b - c"},
      {binary(binary(a(), B::Pow, b()), B::Pow, c()), "(a ** b) ** c"},
      {binary(a(), B::Pow, binary(b(), B::Pow, c())), "a ** b ** c"},
      {unary(U::USub, binary(x(), B::Pow, integer(2))), "-x ** 2"},
      {binary(unary(U::USub, x()), B::Pow, integer(2)), "(-x) ** 2"},
      {binary(integer(2), B::Pow, unary(U::USub, x())), "2 ** (-x)"},
      {unary(U::Not, compare(a(), C::Eq, b())), "not a == b"},
      {compare(unary(U::Not, a()), C::Eq, b()), "(not a) == b"},
      {unary(U::USub, unary(U::USub, x())), "--x"},
      {unary(U::Not, unary(U::Not, x())), "not not x"},
      {unary(U::Invert, unary(U::Not, x())), "~(not x)"},
      {binary(a(), B::Mult, binary(b(), B::Add, c())), "a * (b + c)"},
      {binary(binary(a(), B::Mult, b()), B::Add, c()), "a * b + c"},
      {binary(a(), B::BitOr, binary(b(), B::BitXor, binary(c(), B::BitAnd, binary(x(), B::LShift, a())))),
       "a | b ^ c & x << a"},
      {binary(binary(binary(a(), B::BitOr, b()), B::BitXor, c()), B::BitAnd, x()), "((a | b) ^ c) & x"},
      {binary(a(), B::FloorDiv, binary(b(), B::MatMult, c())), "a // (b @ c)"},
      {binary(binary(a(), B::Div, b()), B::Mod, c()), "a / b % c"},
      {binary(a(), B::RShift, compare(b(), C::Lt, c())), "a >> (b < c)"},
      {compare(a(), C::Lt, compare(b(), C::Lt, c())), "a < (b < c)"},
      {boolean_op(BoolOperator::And, a(), boolean_op(BoolOperator::Or, b(), c())), "a and (b or c)"},
      {boolean_op(BoolOperator::Or, boolean_op(BoolOperator::And, a(), b()), c(), x()), "a and b or c or x"},
      {boolean_op(BoolOperator::And, unary(U::Not, a()), b()), "not a and b"},
      {unary(U::Not, boolean_op(BoolOperator::And, a(), b())), "not (a and b)"},
      {conditional(a(), b(), conditional(c(), x(), a())), "a if b else c if x else a"},
      {conditional(a(), conditional(b(), c(), x()), a()), "a if (b if c else x) else a"},
      {conditional(conditional(a(), b(), c()), x(), a()), "(a if b else c) if x else a"},
      {conditional(lambda(std::nullopt, a()), b(), c()), "(lambda: a) if b else c"},
      {conditional(a(), b(), lambda(std::nullopt, c())), "a if b else lambda: c"},
      {lambda(std::nullopt, conditional(a(), b(), c())), "lambda: a if b else c"},
      {boolean_op(BoolOperator::Or, a(), lambda(std::nullopt, b())), "a or (lambda: b)"},
      {named("x", integer(1)), "x := 1"},
      {call(name("f"), [] {
         // The vector is filled with `push_back` because a braced list would copy its elements;
         // this way the argument's tree is moved in.
         std::vector<Arg> args;
         args.push_back(pos(named("x", integer(1))));
         return args;
       }()),
       "f((x := 1))"},
      {named("x", named("y", integer(1))), "x := (y := 1)"},
      {named("x", conditional(a(), b(), c())), "x := a if b else c"},
      {yield(x()), "yield x"},
      {yield(), "yield"},
      {yield(tuple(a(), b())), "yield a, b"},
      {named("x", yield()), "x := (yield)"},
      {named("x", tuple(a(), b())), "x := (a, b)"},
      {named("x", lambda(std::nullopt, a())), "x := lambda: a"},
      {yield_from(binary(a(), B::Add, b())), "yield from (a + b)"},
      {await(unary(U::USub, x())), "await (-x)"},
      {unary(U::USub, await(x())), "-await x"},
      {binary(await(x()), B::Pow, integer(2)), "await x ** 2"},
      {await(await(x())), "await (await x)"},
      {binary(a(), B::Add, yield(b())), "a + (yield b)"},
      {tuple(a(), b()), "a, b"},
      {tuple(a()), "a,"},
      {tuple(a(), starred(b())), "(a, *b)"},
      {tuple(starred(a())), "(*a,)"},
      {yield(tuple(a(), starred(b()))), "yield a, *b"},
      {subscript(x(), tuple(a(), starred(b()))), "x[a, *b]"},
      {tuple(), "()"},
      {tuple(tuple(a(), b()), tuple()), "(a, b), ()"},
      {list(tuple(integer(1), integer(2))), "[(1, 2)]"},
      {subscript(x(), tuple(integer(1), integer(2))), "x[1, 2]"},
      {subscript(x(), named("y", integer(1))), "x[(y := 1)]"},
      {subscript(x(), tuple(slice(a(), b()), slice(std::nullopt, std::nullopt, integer(2)))), "x[a:b, ::2]"},
      {subscript(x(), slice(std::nullopt, std::nullopt)), "x[:]"},
      {subscript(x(), slice(integer(1), std::nullopt)), "x[1:]"},
      {subscript(x(), slice(a(), b(), c())), "x[a:b:c]"},
      {subscript(x(), slice(tuple(a(), b()), c(), named("y", integer(1)))), "x[(a, b):c:(y := 1)]"},
      {subscript(x(), slice(conditional(a(), b(), c()), lambda(std::nullopt, a()))), "x[a if b else c:lambda: a]"},
      {subscript(binary(a(), B::Add, b()), c()), "(a + b)[c]"},
      {attribute(integer(1), "real"), "(1).real"},
      {attribute(big_integer("0x1_0000_0000_0000_0000"), "real"), "(0x1_0000_0000_0000_0000).real"},
      {attribute(real(1.5), "real"), "1.5.real"},
      {attribute(unary(U::USub, integer(1)), "real"), "(-1).real"},
      {attribute(attribute(x(), "y"), "z"), "x.y.z"},
      {call(attribute(call(name("f")), "g")), "f().g()"},
      {call(lambda(std::nullopt, x())), "(lambda: x)()"},
      {starred(binary(a(), B::Add, b())), "*(a + b)"},
  };
  expect_cases(cases);
}

// Covers what changes inside brackets. An empty set must be spelled `set()`, since `{}` is an
// empty dict. Commas separate elements, so a tuple needs its own parentheses as an element or key,
// whereas as a clause target it stays bare in `for a, b in c`. A conditional or lambda after `in`
// or `if` is parenthesized, but `a or b` is not.
TEST(GeneratorDisplays, ContainersAndComprehensions) {
  const Case cases[] = {
      {set(), "set()"},
      {set(a(), starred(b())), "{a, *b}"},
      {dict(), "{}"},
      {dict(unpack(a()), item(string("b"), integer(1))), "{**a, 'b': 1}"},
      {dict(unpack(boolean_op(BoolOperator::Or, a(), b()))), "{**(a or b)}"},
      {dict(item(tuple(a(), b()), lambda(std::nullopt, c()))), "{(a, b): lambda: c}"},
      {list(), "[]"},
      {list(starred(a()), named("y", b())), "[*a, (y := b)]"},
      {list_comp(x(), clause(name("x", ExprContext::Store), name("y"), name("z"))), "[x for x in y if z]"},
      {list_comp(tuple(a(), b()), clause(tuple(name("a", ExprContext::Store), name("b", ExprContext::Store)), c())),
       "[(a, b) for a, b in c]"},
      {set_comp(x(), clause(x(), boolean_op(BoolOperator::Or, a(), b()), conditional(a(), b(), c()))),
       "{x for x in a or b if (a if b else c)}"},
      {generator(x(), clause(x(), lambda(std::nullopt, a()))), "(x for x in (lambda: a))"},
      {list_comp(conditional(a(), b(), c()), async_clause(x(), a()), clause(name("y"), x())),
       "[a if b else c async for x in a for y in x]"},
      {dict_comp(a(), b(), clause(x(), c())), "{a: b for x in c}"},
      {dict_comp(std::nullopt, name("m"), clause(name("m"), name("ms"))), "{**m for m in ms}"},
  };
  expect_cases(cases);
}

TEST(GeneratorCalls, ArgumentsInSourceOrder) {
  // Collects any number of arguments into the vector `call` expects, without the copies a braced
  // list would make. The comma fold runs left to right, so the vector keeps the written order,
  // which `call` then turns into offsets.
  auto args = [](auto... a) {
    std::vector<Arg> v;
    (v.push_back(std::move(a)), ...);
    return v;
  };
  // In `f(a, b=1, *c)` the node holds `a` and `*c` in one list and `b` in another; starts 0, 2 and
  // 4 let the printer put `b` back between them. A generator drops its own parentheses only as the
  // sole argument: a second argument, positional or keyword, brings them back, because Python
  // rejects a bare generator beside other arguments.
  const Case cases[] = {
      {call(name("f")), "f()"},
      {call(name("f"), args(pos(a()), kw("b", integer(1)), pos(starred(c())))), "f(a, b=1, *c)"},
      {call(name("f"), args(pos(starred(name("args"))), double_star(name("kwargs")))), "f(*args, **kwargs)"},
      {call(name("f"), args(kw("k", tuple(a(), b())), double_star(boolean_op(BoolOperator::And, a(), b())))),
       "f(k=(a, b), **(a and b))"},
      {call(name("f"), args(pos(tuple(integer(1))))), "f((1,))"},
      {call(name("f"), args(pos(yield()))), "f((yield))"},
      {call(name("f"), args(pos(generator(x(), clause(x(), name("y")))))), "f(x for x in y)"},
      {call(name("f"), args(pos(generator(x(), clause(x(), name("y")))), pos(integer(1)))),
       "f((x for x in y), 1)"},
      {call(name("f"), args(pos(generator(x(), clause(x(), name("y")))), kw("k", integer(1)))),
       "f((x for x in y), k=1)"},
      {call(binary(a(), B::Add, b()), args(pos(conditional(a(), b(), c())))), "(a + b)(a if b else c)"},
  };
  expect_cases(cases);
}

TEST(GeneratorLambda, ParameterLists) {
  // The separators are derived from which groups are filled. `/` follows the positional-only names
  // even when nothing comes after them, as in `lambda a, b=2, /: 0`. A bare `*` appears when there
  // are keyword-only names but no `*args`; with `**kw` alone there is none. In the last case the
  // inner lambda's body is a tuple, which needs parentheses because a lambda's comma would
  // otherwise end it.
  const Case cases[] = {
      {lambda(std::nullopt, x()), "lambda: x"},
      {lambda(parameters({"a"}, {"b=1"}, "args", {"c"}, "kw"), integer(0)), "lambda a, /, b=1, *args, c, **kw: 0"},
      {lambda(parameters({}, {}, "", {"k"}), integer(0)), "lambda *, k: 0"},
      {lambda(parameters({}, {}, "", {}, "kw"), integer(0)), "lambda **kw: 0"},
      {lambda(parameters({}, {}, "a"), integer(0)), "lambda *a: 0"},
      {lambda(parameters({"a", "b=2"}, {}), integer(0)), "lambda a, b=2, /: 0"},
      {lambda(parameters({}, {"a"}, "", {"k=3"}, "kw"), integer(0)), "lambda a, *, k=3, **kw: 0"},
      {lambda(parameters({}, {"x"}), lambda(parameters({}, {"y"}), tuple(x(), name("y")))),
       "lambda x: lambda y: (x, y)"},
  };
  expect_cases(cases);

  // Defaults and annotations print at element level.
  Parameters p = parameters({}, {"a"});
  // Set by hand, because `parameters` makes integer defaults only and never an annotation. Index 0
  // exists because the list was built from one name.
  p.args[0].default_ = named("y", integer(1));
  p.args[0].parameter.annotation = tuple(a(), b());
  // Python's grammar has no annotations on lambda parameters, so this text is checked purely as
  // output and would not parse. Both the tuple and the `:=` must come out in parentheses.
  EXPECT_EQ(expression_to_source(lambda(std::move(p), x())), "lambda a: (a, b)=(y := 1): x");
}

TEST(GeneratorAtoms, NamesConstantsAndEscapeCommands) {
  const Case cases[] = {
      {boolean(true), "True"},
      {boolean(false), "False"},
      {none(), "None"},
      {ellipsis(), "..."},
      {name("\u00e9t\u00e9"), "\u00e9t\u00e9"},
      {ExprIpyEscapeCommand{.kind = IpyEscapeKind::Shell, .value = Text("ls -l")}, "!ls -l"},
      {ExprIpyEscapeCommand{.kind = IpyEscapeKind::Help2, .value = Text("os.path")}, "??os.path"},
      {ExprIpyEscapeCommand{.kind = IpyEscapeKind::Paren, .value = Text("f 1")}, "/f 1"},
  };
  expect_cases(cases);
}

// The spellings match those of Python's `repr` for floats, apart from infinity, which has no
// literal.
TEST(GeneratorNumbers, Spellings) {
  const double inf = std::numeric_limits<double>::infinity();
  // The exponent form starts at 1e16 and below 0.0001, with at least two exponent digits, so
  // 1.5e-5 gives `1.5e-05` while 1e15 is written out with a trailing `.0`. 0.9999999999999999 must
  // not round to `1.0`, or it would read back as another value. Infinity is written `1e309`, which
  // is beyond the range of a double and so overflows to infinity when read.
  const Case cases[] = {
      {real(1e16), "1e+16"},
      {real(1e15), "1000000000000000.0"},
      {real(1.5e-5), "1.5e-05"},
      {real(0.0001), "0.0001"},
      {real(1e100), "1e+100"},
      {real(3.0), "3.0"},
      {real(0.1), "0.1"},
      {real(0.9999999999999999), "0.9999999999999999"},
      {real(inf), "1e309"},
      {imaginary(inf), "1e309j"},
      {imaginary(2.0), "2j"},
      {ExprNumberLiteral{.value = Complex{1.0, -2.5}}, "(1-2.5j)"},
      {integer(16), "16"},
      {integer(18446744073709551615ull), "18446744073709551615"},
      {big_integer("18446744073709551616"), "18446744073709551616"},
  };
  expect_cases(cases);
}

constexpr uint8_t kDouble = StringLiteralFlags::DOUBLE_QUOTES;
// Combined with kDouble through `|`. Alone it asks for three single quotes, as the bytes case
// `b'''a\nb'''` shows.
constexpr uint8_t kTriple = StringLiteralFlags::TRIPLE_QUOTED;

// The flags state a preference, and the content can overrule it: quotes are swapped to avoid
// escapes, and a raw prefix is given up when the value cannot be written raw.
TEST(GeneratorStrings, QuotesEscapesAndPrefixes) {
  // Text holding the preferred quote but not the other switches quotes, so "it's" comes out in
  // double quotes, even when triple-quoted. With both present the preferred quote stays and is
  // escaped. A newline becomes `\n` even between triple quotes, except in a raw string, where an
  // escape would be read as two characters. The raw bytes value with 0xff loses its prefix,
  // because a bytes literal may hold only ASCII characters and a raw one has no escapes. The NUL
  // case passes a length, since a view made from a C string would stop at it.
  const Case cases[] = {
      {string(std::string_view("\0", 1)), "'\\x00'"},
      {string("\u00e9\U0001F600"), "'\u00e9\U0001F600'"},
      {string("\u200b"), "'\\u200b'"},
      {string("\ue000"), "'\\ue000'"},
      {string("\U0010FFFF"), "'\\U0010ffff'"},
      {string("it's"), "\"it's\""},
      {string("say \"hi\"", kDouble), "'say \"hi\"'"},
      {string("' \"", kDouble), "\"' \\\"\""},
      {string("x", StringLiteralFlags::U_PREFIX), "u'x'"},
      {string("a\nb", kTriple | kDouble), "\"\"\"a\\nb\"\"\""},
      {string("it's", kTriple), "\"\"\"it's\"\"\""},
      {string("\\d", StringLiteralFlags::R_PREFIX_LOWER), "r'\\d'"},
      {string("\\d\n'", StringLiteralFlags::R_PREFIX_UPPER | kTriple | kDouble), "R\"\"\"\\d\n'\"\"\""},
      {ExprStringLiteral{.value = StringLiteralValue::concatenated(
           list_of<StringLiteral>(string_part("a"), string_part("b", kDouble), string_part("\\", StringLiteralFlags::R_PREFIX_LOWER)))},
       "'a' \"b\" r'\\'"},
      {bytes("x", BytesLiteralFlags::DOUBLE_QUOTES), "b\"x\""},
      {bytes("\xff\n"), "b'\\xff\\n'"},
      {bytes("it's"), "b\"it's\""},
      {bytes("\\d", BytesLiteralFlags::R_PREFIX_UPPER), "Rb'\\d'"},
      {bytes("\\\xff", BytesLiteralFlags::R_PREFIX_LOWER), "b'\\\\\\xff'"},
      {bytes("a\nb", BytesLiteralFlags::TRIPLE_QUOTED), "b'''a\\nb'''"},
      {ExprBytesLiteral{.value = BytesLiteralValue::concatenated(list_of<BytesLiteral>(
           BytesLiteral{.value = Text("a")}, BytesLiteral{.value = Text("b"), .flags = BytesLiteralFlags{BytesLiteralFlags::DOUBLE_QUOTES}}))},
       "b'a' b\"b\""},
  };
  expect_cases(cases);
}

constexpr uint8_t kFDouble = FStringFlags::DOUBLE_QUOTES;

// Literal text and fields share one pair of quotes here, so braces, quotes and colons each need a
// rule of their own.
TEST(GeneratorInterpolatedStrings, FieldsConversionsAndSpecs) {
  // An expression starting with a brace gets a blank before it, since `{{` would read as a literal
  // brace; literal braces are doubled, so raw text `\d{` followed by a field gives `\d{{{x}`.
  // Unlike a plain string, the quote is not swapped: "it's" under single quotes is escaped. A
  // string inside a field keeps its own quotes, so `f'{'s'}'` needs Python 3.12 or later to read.
  // An assignment expression is parenthesized because its colon would otherwise start the
  // specifier.
  const Case cases[] = {
      {fstring(0, field(x(), ConversionFlag::Repr, text(">"), field(name("width")))), "f'{x!r:>{width}}'"},
      {fstring(kFDouble, field(subscript(dict(item(integer(1), integer(2))), integer(1)))), "f\"{ {1: 2}[1]}\""},
      {fstring(kFDouble, field(set(x()))), "f\"{ {x}}\""},
      {fstring(kFDouble, text("a{b}")), "f\"a{{b}}\""},
      {fstring(0, text("it's\n\"")), "f'it\\'s\\n\"'"},
      {fstring(FStringFlags::R_PREFIX_UPPER | kFDouble, text("\\d{"), field(x())), "Rf\"\\d{{{x}\""},
      {fstring(kFDouble, debug_field(x(), "", "x", "=")), "f\"{x=}\""},
      {fstring(kFDouble, debug_field(x(), " ", "x", " = ", ConversionFlag::Str)), "f\"{ x = !s}\""},
      {fstring(kFDouble, debug_field(set(x()), "", "{x}", "=")), "f\"{ {x}=}\""},
      {fstring(0, field(x(), ConversionFlag::Ascii), field(a(), ConversionFlag::Str)), "f'{x!a}{a!s}'"},
      {fstring(0, field(string("s"))), "f'{'s'}'"},
      {fstring(0, field(fstring(kFDouble, field(x())))), "f'{f\"{x}\"}'"},
      {fstring(0, field(tuple(a(), b()))), "f'{a, b}'"},
      {fstring(0, field(tuple(a(), starred(b())))), "f'{a, *b}'"},
      {fstring(0, field(named("y", integer(1)))), "f'{(y := 1)}'"},
      {fstring(0, field(yield())), "f'{(yield)}'"},
      {fstring(0, field(x(), ConversionFlag::None, field(a(), ConversionFlag::None, field(b())))), "f'{x:{a:{b}}}'"},
      {fstring(0, field(x(), ConversionFlag::None, text("{'}"))), "f'{x:{{\\'}}}'"},
      {fstring(FStringFlags::TRIPLE_QUOTED, text("a\nb"), field(x())), "f'''a\\nb{x}'''"},
      {fstring(0), "f''"},
      {ExprFString{.value = FStringValue::concatenated(list_of<FStringPart>(
           string_part("a"), fstring_part(kFDouble, field(x())), string_part("\\d", StringLiteralFlags::R_PREFIX_LOWER)))},
       "'a' f\"{x}\" r'\\d'"},
      {tstring(0, text("t"), field(x(), ConversionFlag::Repr)), "t't{x!r}'"},
      {tstring(TStringFlags::R_PREFIX_LOWER | TStringFlags::DOUBLE_QUOTES, text("\\{")), "rt\"\\{{\""},
      {ExprTString{.value = TStringValue::concatenated(list_of<TString>(
           TString{.elements = list_of<InterpolatedStringElement>(text("a"))},
           TString{.elements = list_of<InterpolatedStringElement>(field(x()))}))},
       "t'a' t'{x}'"},
  };
  expect_cases(cases);
}

// At the top level of a field the first colon begins the format specifier, so a lambda there needs
// parentheses even where it would otherwise stand bare.
TEST(GeneratorInterpolatedStrings, LambdaColonNeverStartsTheSpec) {
  // The conditional shows the difference: its last arm prints as `a if b else lambda: c`
  // elsewhere, but as `a if b else (lambda: c)` in a field. The rule has to reach through nested
  // conditionals and tuples, stop at brackets or call parentheses, and apply again to a field
  // inside a specifier.
  const Case cases[] = {
      {fstring(0, field(lambda(parameters({}, {"x"}), integer(1)))), "f'{(lambda x: 1)}'"},
      {fstring(0, field(conditional(a(), b(), lambda(std::nullopt, c())))), "f'{a if b else (lambda: c)}'"},
      {fstring(0, field(tuple(a(), conditional(a(), b(), lambda(std::nullopt, c()))))),
       "f'{a, a if b else (lambda: c)}'"},
      // Inside brackets a lambda needs no parentheses of its own.
      {fstring(0, field(list(lambda(std::nullopt, c())))), "f'{[lambda: c]}'"},
      {fstring(0, field(call(name("f"), [] {
         std::vector<Arg> args;
         args.push_back(pos(lambda(std::nullopt, c())));
         return args;
       }()))),
       "f'{f(lambda: c)}'"},
      {fstring(0, field(x(), ConversionFlag::None, field(lambda(std::nullopt, c())))), "f'{x:{(lambda: c)}}'"},
  };
  expect_cases(cases);
}

// Text from successive calls collects in one output, and the level passed with an expression
// decides whether it is wrapped.
TEST(Generator, LevelsSettingsAndOneGrowingOutput) {
  Generator generator;
  // Without constructor arguments the unit is four spaces and the line ending is Lf.
  EXPECT_EQ(generator.indent_unit(), "    ");
  EXPECT_EQ(generator.line_ending(), LineEnding::Lf);
  const PyExpr sum = binary(a(), B::Add, b());
  // The same sum is printed twice: at atom level it is wrapped, and at the default level below it
  // stays bare.
  generator.unparse_expression(sum, level::kAtom);
  generator.write(' ');
  generator.write("if ");
  generator.unparse_expression(sum);
  generator.write('\n');
  generator.unparse_expression(tuple(a(), b()), level::kTuple);
  // The pair of calls differs in level only: `a, b` is bare at tuple level, but as an element it
  // must be wrapped so its comma cannot be taken for a separator.
  generator.unparse_expression(tuple(a(), b()), level::kElement);
  EXPECT_EQ(generator.output(), "(a + b) if a + b\na, b(a, b)");
  // `take_output` is called on an rvalue and hands the text over, so it comes after the check
  // through `output` and the generator is not used again.
  EXPECT_EQ(std::move(generator).take_output(), "(a + b) if a + b\na, b(a, b)");

  // Only the stored settings are read back here; nothing is written with them.
  Generator tabs("\t", LineEnding::CrLf);
  EXPECT_EQ(tabs.indent_unit(), "\t");
  EXPECT_EQ(tabs.line_ending(), LineEnding::CrLf);
}

}  // namespace
}  // namespace codegen_test
