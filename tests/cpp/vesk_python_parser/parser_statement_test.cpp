// Simple statements and their terminators, `lazy` and `type`, imports,
// `global`, `nonlocal`, `del` and type-parameter lists: trees, errors with
// their ranges, and version records. (Valid statements are also checked
// against CPython by parser_module_oracle_test.cpp.)
#include <gtest/gtest.h>

#include "oracle_dump.h"
#include "parse_helpers.h"
#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

using testing::expect_module_parses;
using testing::ModuleCase;
using testing::parse_module;

// A bad terminator is reported and parsing carries on, so both statements appear in the tree. In
// `x = 1 y = 2` the first assignment ends at 5 and the second starts at 6; the error covers just
// the token at 6..7 where the terminator was due, not the whole second statement.
TEST(SimpleStatements, TerminatorsSeparateStatements) {
  // Cases with an empty tree string spell out only their errors.
  const ModuleCase cases[] = {
      {"x = 1; if y: pass\n", "Assign[0:5]([Name[0:1](x,Store)],Int(1)[4:5]);If[7:17](Name[10:11](y,Load),[Pass[13:17]],[])",
       "Compound statements are not allowed on the same line as simple statements at byte range 7..9"},
      {"x = 1 y = 2\n", "Assign[0:5]([Name[0:1](x,Store)],Int(1)[4:5]);Assign[6:11]([Name[6:7](y,Store)],Int(2)[10:11])",
       "Simple statements must be separated by newlines or semicolons at byte range 6..7"},
      // A soft keyword starts a simple statement; after `;`, `match` counts
      // as a compound statement.
      {"x = 1 match\n", "Assign[0:5]([Name[0:1](x,Store)],Int(1)[4:5]);Expr[6:11](Name[6:11](match,Load))",
       "Simple statements must be separated by newlines or semicolons at byte range 6..11"},
      {"x = 1; match\n", "",
       "Compound statements are not allowed on the same line as simple statements at byte range 7..12"},
      {"a = 1 2\n", "Assign[0:5]([Name[0:1](a,Store)],Int(1)[4:5]);Expr[6:7](Int(2)[6:7])",
       "Simple statements must be separated by newlines or semicolons at byte range 6..7"},
      // A range ends before the `;` and the newline.
      {"x = 1;\ny", "Assign[0:5]([Name[0:1](x,Store)],Int(1)[4:5]);Expr[7:8](Name[7:8](y,Load))"},
      {"a = b = c d\n",
       "Assign[0:9]([Name[0:1](a,Store),Name[4:5](b,Store)],Name[8:9](c,Load));Expr[10:11](Name[10:11](d,Load))",
       "Simple statements must be separated by newlines or semicolons at byte range 10..11"},
  };
  for (const ModuleCase& c : cases) expect_module_parses(c);
}

// An invalid target is reported but stays in the tree: `f() += 1` keeps the call, with its Load
// context, as the target of the AugAssign. The error covers the target with its parentheses: `a,
// b: int` gives 0..4 and `(a, b): int` gives 0..6.
TEST(SimpleStatements, AssignmentTargetsAreChecked) {
  // The last two AnnAssign fields are the value and `simple`; after `x: int =` the value stays
  // absent (`-`), though the range reaches 8, past the `=`. In `a = b = =` each missing expression
  // becomes an empty Name: the one used as a target sits at 7:7 with Store, the one used as the
  // value at 9:9 with Invalid, while the errors cover the tokens found instead, 8..9 and 9..10.
  const ModuleCase cases[] = {
      {"a, b: int\n", "AnnAssign[0:9](Tuple[0:4](Store,Name[0:1](a,Store),Name[3:4](b,Store)),Name[6:9](int,Load),-,0)",
       "Only single target (not tuple) can be annotated at byte range 0..4"},
      {"(a, b): int\n", "", "Only single target (not tuple) can be annotated at byte range 0..6"},
      {"[a]: int\n", "", "Only single target (not list) can be annotated at byte range 0..3"},
      {"f(): int\n", "", "Invalid annotated assignment target at byte range 0..3"},
      // `simple` is set only for a name outside parentheses.
      {"(a): int\n", "AnnAssign[0:8](Name[1:2](a,Store),Name[5:8](int,Load),-,0)"},
      {"a: int\n", "AnnAssign[0:6](Name[0:1](a,Store),Name[3:6](int,Load),-,1)"},
      {"x: int =\n", "AnnAssign[0:8](Name[0:1](x,Store),Name[3:6](int,Load),-,1)",
       "Expected an expression at byte range 8..9"},
      {"f() += 1\n", "AugAssign[0:8](Call[0:3](Name[0:1](f,Load)),Add,Int(1)[7:8])",
       "Invalid augmented assignment target at byte range 0..3"},
      {"(a, b) += 1\n", "", "Invalid augmented assignment target at byte range 0..6"},
      {"x += yield\n", "AugAssign[0:10](Name[0:1](x,Store),Add,Yield[5:10](-))"},
      // Every target of a chain is checked; the value is not.
      {"a = 1 = f()\n", "Assign[0:11]([Name[0:1](a,Store),Int(1)[4:5]],Call[8:11](Name[8:9](f,Load)))",
       "Invalid assignment target at byte range 4..5"},
      {"a = b = =\n",
       "Assign[0:9]([Name[0:1](a,Store),Name[4:5](b,Store),Name[7:7](,Store)],Name[9:9](,Invalid))",
       "Expected an expression at byte range 8..9; Expected an expression at byte range 9..10"},
      // Expression statements take any expression list without a check.
      {"*a\n", "Expr[0:2](Starred[0:2](Name[1:2](a,Load),Load))"},
  };
  for (const ModuleCase& c : cases) expect_module_parses(c);
}

// `return *a, b` builds a tuple, while `raise` reports an unparenthesized one over its whole
// range, 6..10 for `raise a, b`. Absent parts show as `-`: `raise from e` has no exception but
// keeps `e` as the cause.
TEST(SimpleStatements, KeywordStatements) {
  const ModuleCase cases[] = {
      {"raise from e\n", "Raise[0:12](-,Name[11:12](e,Load))",
       "Exception missing in `raise` statement with cause at byte range 6..10"},
      {"raise a, b\n", "", "Unparenthesized tuple expression cannot be used here at byte range 6..10"},
      {"raise a from b, c\n", "", "Unparenthesized tuple expression cannot be used here at byte range 13..17"},
      // A bare raise ends at `;` or the end of the input as at a newline.
      {"raise; x", "Raise[0:5](-,-);Expr[7:8](Name[7:8](x,Load))"},
      {"raise", "Raise[0:5](-,-)"},
      {"assert x,\n", "Assert[0:9](Name[7:8](x,Load),-)", "Expected an expression at byte range 9..10"},
      {"return\n", "Return[0:6](-)"},
      {"return *a, b\n",
       "Return[0:12](Tuple[7:12](Load,Starred[7:9](Name[8:9](a,Load),Load),Name[11:12](b,Load)))"},
      {"pass; break; continue\n", "Pass[0:4];Break[6:11];Continue[13:21]"},
  };
  for (const ModuleCase& c : cases) expect_module_parses(c);
}

// The words stay ordinary names unless what follows fits: `lazy` needs `import` or `from` after
// it, `type` a name. So `type = 1` is an assignment and `type(x)` a call, and the alias itself may
// be named by a soft keyword, as in `type match = case`.
TEST(SoftKeywords, LazyAndTypeStartStatementsOnlyBeforeTheirForms) {
  // A missing `=` does not end the alias: `type X[T] int` reports the name at 10..13 and takes it
  // as the value.
  const ModuleCase cases[] = {
      {"lazy import a\n", "Import[0:13](Alias[12:13](a,-))"},
      {"lazy from a import b\n", "ImportFrom[0:20](a,0,Alias[19:20](b,-))"},
      {"lazy = 1\n", "Assign[0:8]([Name[0:4](lazy,Store)],Int(1)[7:8])"},
      {"lazy.x\n", "Expr[0:6](Attribute[0:6](Name[0:4](lazy,Load),x,Load))"},
      {"type X = int\n", "TypeAlias[0:12](Name[5:6](X,Store),Name[9:12](int,Load))"},
      {"type X[T] = list[T]\n",
       "TypeAlias[0:19](Name[5:6](X,Store),Subscript[12:19](Name[12:16](list,Load),Name[17:18](T,Load),Load))"},
      {"type match = case\n", "TypeAlias[0:17](Name[5:10](match,Store),Name[13:17](case,Load))"},
      {"type(x)\n", "Expr[0:7](Call[0:7](Name[0:4](type,Load),Name[5:6](x,Load)))"},
      {"type = 1\n", "Assign[0:8]([Name[0:4](type,Store)],Int(1)[7:8])"},
      {"type X[T] int\n", "TypeAlias[0:13](Name[5:6](X,Store),Name[10:13](int,Load))",
       "Expected `=`, found name at byte range 10..13"},
      {"case = 1\n", "Assign[0:8]([Name[0:4](case,Store)],Int(1)[7:8])"},
  };
  for (const ModuleCase& c : cases) expect_module_parses(c);

  // The dump does not show laziness, so the flag is read from the nodes. The second statement
  // starts at 14, after 13 bytes and the newline, and each record covers the keyword alone.
  const auto lazy = parse_module("lazy import a\nlazy from b import c\n");
  EXPECT_TRUE(lazy.statement(0).as<StmtImport>().is_lazy);
  EXPECT_TRUE(lazy.statement(1).as<StmtImportFrom>().is_lazy);
  EXPECT_EQ(lazy.unsupported, "9,0@0..4; 9,0@14..18");
  EXPECT_FALSE(parse_module("import a\n").statement(0).as<StmtImport>().is_lazy);
  EXPECT_EQ(parse_module("type X = int\n").unsupported, "10,0@0..4");
}

// An ImportFrom shows module, level and aliases, the level being the number of leading dots.
// Python has `...` as a token of its own, which must count for three: `...pkg` gives 3, and `....`
// gives 3 + 1 = 4.
TEST(Imports, NamesLevelsAndStars) {
  // A dotted name is rebuilt without its spaces: `a . b` becomes `a.b`, while the alias keeps the
  // range 7:12. A trailing comma belongs to the statement, not to the alias: `import a,` is 0:9
  // with its alias at 7:8.
  const ModuleCase cases[] = {
      {"from . import x\n", "ImportFrom[0:15](-,1,Alias[14:15](x,-))"},
      {"from ...pkg import x\n", "ImportFrom[0:20](pkg,3,Alias[19:20](x,-))"},
      {"from .... import x\n", "ImportFrom[0:18](-,4,Alias[17:18](x,-))"},
      {"import a . b\n", "Import[0:12](Alias[7:12](a.b,-))"},
      {"from import x\n", "ImportFrom[0:13](-,0,Alias[12:13](x,-))", "Expected a module name at byte range 5..11"},
      {"from m x\n", "", "Expected `import`, found name at byte range 7..8"},
      {"import a as\n", "Import[0:11](Alias[7:11](a,-))", "Expected symbol after `as` at byte range 11..12"},
      {"import a as if\n", "", "Expected symbol after `as` at byte range 12..14; Expected an expression at byte range 14..15"},
      {"import a,\n", "Import[0:9](Alias[7:8](a,-))", "Trailing comma not allowed at byte range 8..9"},
      {"from m import a,\n", "", "Trailing comma not allowed at byte range 15..16"},
      {"from m import (a,)\n", "ImportFrom[0:18](m,0,Alias[15:16](a,-))"},
      {"import a b\n", "", "Expected `,`, found name at byte range 9..10"},
      {"from m import *, a\n", "ImportFrom[0:18](m,0,Alias[14:15](*,-),Alias[17:18](a,-))",
       "Star import must be the only import at byte range 14..18"},
      // The star checks cover the list up to its last name; both start at
      // the `(`, so the second is dropped.
      {"from m import (*)\n", "", "Star import cannot be parenthesized at byte range 14..16"},
      {"from m import (*, a)\n", "", "Star import cannot be parenthesized at byte range 14..19"},
      // The alias ends at `*`: `as` is skipped as a missing comma, `x` is a
      // second alias.
      {"from m import * as x\n", "ImportFrom[0:20](m,0,Alias[14:15](*,-),Alias[19:20](x,-))",
       "Expected `,`, found `as` at byte range 16..18; Star import must be the only import at byte range 14..20"},
      {"from m import\n", "", "Expected one or more symbol names after import at byte range 13..14"},
      // An unclosed list gives way to the statement on the next line.
      {"from m import (a\ndef f(): pass\n",
       "ImportFrom[0:16](m,0,Alias[15:16](a,-));FunctionDef[17:30](f,[],Params(;;-;;-),-,[Pass[26:30]])",
       "Expected `)`, found newline at byte range 16..17"},
  };
  for (const ModuleCase& c : cases) expect_module_parses(c);
}

// A trailing comma is an error in `global a,` but not in `del a,`. An empty list is reported at
// the token after the keyword, and the statement is still built, with no names or targets.
TEST(NameListStatements, GlobalNonlocalAndDelete) {
  // The Del context goes through tuples and lists down to their elements. `c.d` and `e[0]` take it
  // themselves, but `c` and `e` stay Load, since they are only read to reach what is deleted. The
  // check descends the same way: `[g()]` is reported at the call, 10..13, not at the list.
  const ModuleCase cases[] = {
      {"global a, b\n", "Global[0:11](a,b)"},
      {"global a,\n", "Global[0:9](a)", "Trailing comma not allowed at byte range 8..9"},
      {"global\n", "Global[0:6]()", "Global statement must have at least one name at byte range 6..7"},
      {"nonlocal\n", "", "Nonlocal statement must have at least one name at byte range 8..9"},
      {"nonlocal match, type\n", "Nonlocal[0:20](match,type)"},
      // The number belongs to the module's next statement.
      {"global 1\n", "Global[0:6]();Expr[7:8](Int(1)[7:8])",
       "Global statement must have at least one name at byte range 7..8"},
      {"global a b\n", "Global[0:10](a,b)", "Expected `,`, found name at byte range 9..10"},
      {"del (a, [b, c.d]), e[0]\n",
       "Delete[0:23](Tuple[4:17](Del,Name[5:6](a,Del),List[8:16](Del,Name[9:10](b,Del),Attribute[12:15](Name[12:13](c,Load),d,Del))),"
       "Subscript[19:23](Name[19:20](e,Load),Int(0)[21:22],Del))"},
      {"del a,\n", "Delete[0:6](Name[4:5](a,Del))"},
      {"del ()\n", "Delete[0:6](Tuple[4:6](Del,))"},
      {"del *a\n", "", "Invalid delete target at byte range 4..6"},
      {"del (a, *b)\n", "", "Invalid delete target at byte range 8..10"},
      {"del f(), [g()]\n", "", "Invalid delete target at byte range 4..7; Invalid delete target at byte range 10..13"},
      {"del\n", "Delete[0:3]()", "Delete statement must have at least one target at byte range 3..4"},
  };
  for (const ModuleCase& c : cases) expect_module_parses(c);
}

// The type parameters of a generic statement (the oracle form leaves them
// out: CPython 3.11 has none).
const TypeParams* type_params_of(const PyStmt& statement) {
  // The result is borrowed from the statement's node, so the parsed module must outlive it.
  if (const auto* f = statement.get_if<StmtFunctionDef>()) return f->type_params.get();
  if (const auto* c = statement.get_if<StmtClassDef>()) return c->type_params.get();
  if (const auto* t = statement.get_if<StmtTypeAlias>()) return t->type_params.get();
  return nullptr;
}

// "kind name[start:end]:bound=default" per parameter.
std::string describe_type_params(const TypeParams& params) {
  std::string out;
  for (const TypeParam& param : params.type_params) {
    // The separator goes before every parameter but the first, so an empty list gives an empty
    // string.
    if (!out.empty()) out += ", ";
    // The lambda is instantiated for each record type. Its `remove_cvref_t` matters: `record` is a
    // const reference, and with the qualifiers left on no comparison would match, so every
    // parameter would print as `**` and lose its bound.
    param.visit([&](const auto& record) {
      using R = std::remove_cvref_t<decltype(record)>;
      out += std::is_same_v<R, TypeParamTypeVar> ? "" : std::is_same_v<R, TypeParamTypeVarTuple> ? "*" : "**";
      out += record.name.id.view();
      // The range spans the whole parameter, default included: `T: int = str` at offset 10 gives
      // `T[10:22]`.
      out += "[" + std::to_string(record.range.start()) + ":" + std::to_string(record.range.end()) + "]";
      // `if constexpr` drops this branch for the other kinds, so their records need no `bound`
      // member.
      if constexpr (std::is_same_v<R, TypeParamTypeVar>) {
        if (record.bound) out += ":" + testing::oracle_dump(*record.bound);
      }
      if (record.default_) out += "=" + testing::oracle_dump(*record.default_);
    });
  }
  return out;
}

// A broken parameter is kept as far as it was read: `class Box[T:]` gives `T[10:12]`, with the
// colon but no bound, and the unclosed `def f[T(` keeps `T` and ends the list's record at 7.
TEST(TypeParams, KindsBoundsDefaultsAndErrors) {
  struct Case {
    std::string_view source;
    std::string_view params;
    std::string_view errors;
    std::string_view unsupported;
  };
  // Records are not sorted by position: in the first case the default's record, 11 at 17..22,
  // precedes the one for the list, 8 at 9..55, whose end is known only after the closing bracket.
  // A `type` statement gets 10 for its keyword and no 8 for its list.
  const Case cases[] = {
      {"class Box[T: int = str, *Ts = *tuple[int], **P = [int]]: ...\n",
       "T[10:22]:Name[13:16](int,Load)=Name[19:22](str,Load), "
       "*Ts[24:41]=Starred[30:41](Subscript[31:41](Name[31:36](tuple,Load),Name[37:40](int,Load),Load),Load), "
       "**P[43:54]=List[49:54](Load,Name[50:53](int,Load))",
       "", "11,0@17..22; 8,0@9..55"},
      {"def f[](): pass\n", "", "Type parameter list cannot be empty at byte range 6..7", "8,0@5..7"},
      {"def f[T,](): ...\n", "T[6:7]", "", "8,0@5..9"},
      {"type X[T = int] = list[T]\n", "T[7:14]=Name[11:14](int,Load)", "", "10,0@0..4; 11,0@9..14"},
      {"class Box[T:]: ...\n", "T[10:12]", "Expected an expression at byte range 12..13", "8,0@9..13"},
      {"class Box[T = ]: ...\n", "T[10:13]", "Expected an expression at byte range 14..15", "8,0@9..15"},
      // Only `*Ts` takes a starred default.
      {"class Box[T = *int]: ...\n", "T[10:18]=Starred[14:18](Name[15:18](int,Load),Load)",
       "Starred expression cannot be used here at byte range 14..18", "11,0@12..18; 8,0@9..19"},
      {"class Box[T: (int, str), U]: ...\n",
       "T[10:23]:Tuple[13:23](Load,Name[14:17](int,Load),Name[19:22](str,Load)), U[25:26]", "", "8,0@9..27"},
      {"def f[T(): ...\n", "T[6:7]", "Expected `]`, found `(` at byte range 7..8", "8,0@5..7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source));
    const auto parsed = parse_module(c.source);
    const TypeParams* params = type_params_of(parsed.statement(0));
    // An ASSERT, because the next line dereferences the pointer; a failure ends the test, so later
    // cases do not run. For `def f[]` it also requires that an empty list is still a list, not
    // null.
    ASSERT_NE(params, nullptr);
    // Here an empty string is a value to match, not a skipped check: no parameters, no errors or
    // no records.
    EXPECT_EQ(describe_type_params(*params), c.params);
    EXPECT_EQ(parsed.errors, c.errors);
    EXPECT_EQ(parsed.unsupported, c.unsupported);
  }
}

}  // namespace
}  // namespace vesk
