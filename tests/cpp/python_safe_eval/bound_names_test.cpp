// Scopes of bound names, and the surrogate escapes of literal source.
#include "python_safe_eval/bound_names.h"

#include <gtest/gtest.h>

#include "python_safe_eval/surrogate_escape.h"

namespace tolvo::safe_eval {
namespace {

TEST(BoundNames, ScopesNestAndShadow) {
  BoundNames names;
  EXPECT_EQ(names.lookup("x"), std::nullopt);
  names.open_scope();
  names.bind("x", Binding::LambdaParameter);
  names.open_scope();
  names.bind("x", Binding::ComprehensionVariable);
  names.bind("y", Binding::ComprehensionVariable);
  // A comprehension variable counts first, whichever scope is inner.
  EXPECT_EQ(names.lookup("x"), Binding::ComprehensionVariable);
  names.open_scope();
  names.bind("x", Binding::LambdaParameter);
  EXPECT_EQ(names.lookup("x"), Binding::ComprehensionVariable);
  names.close_scope();
  names.close_scope();
  EXPECT_EQ(names.lookup("x"), Binding::LambdaParameter);
  EXPECT_EQ(names.lookup("y"), std::nullopt);
  names.close_scope();
  EXPECT_EQ(names.lookup("x"), std::nullopt);

  // The same name twice in one scope stays bound until the scope closes.
  names.open_scope();
  names.bind("a", Binding::ComprehensionVariable);
  names.bind("a", Binding::ComprehensionVariable);
  EXPECT_EQ(names.lookup("a"), Binding::ComprehensionVariable);
  names.close_scope();
  EXPECT_EQ(names.lookup("a"), std::nullopt);
}

TEST(SurrogateEscape, FindsTheEscapeAsWritten) {
  struct Case {
    const char* source;
    const char* found;
  };
  const Case cases[] = {
      {R"('\ud800')", R"(\ud800)"},
      {R"('x\uDFFFy')", R"(\uDFFF)"},
      {R"('\U0000dc00')", R"(\U0000dc00)"},
      {R"('\\\udbff')", R"(\udbff)"},
      {R"('\ud7ff \ue000 \U0001F600')", ""},
      {R"('\\ud800')", ""},
      {R"('\ud80')", ""},
      {R"('\U0000d80')", ""},
      {R"('\x\ud800')", R"(\ud800)"},
      {"'\\", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(find_surrogate_escape(c.source), c.found) << c.source;
}

}  // namespace
}  // namespace tolvo::safe_eval
