// The leaf classes of the template syntax tree: Token, Comment, Text and Expr.
#include "tolvo_core_py/tree_class.h"

namespace tolvo::py {
namespace {

using tp::write_debug;

// Builds the Python type objects for four record types, each from a getter table, a constructor
// signature and slot functions handed to create_tree_class. A signature names the Python
// parameters, and the member pointers given to record_new follow in the same order, so the name
// array, the pointers and the doc line have to change together. Each class function makes its type
// on the first call, keeps it in a function-local static and returns the same pointer from then
// on.
constexpr const char* kTokenParams[] = {"content", "start_index", "end_index", "line_col"};
// The 4 equals the number of names in kTokenParams; a parameter added to the array needs this
// count raised as well.
constexpr Signature kTokenNew{"__new__", "Token", kTokenParams, 0, 4, {}};
constexpr const char* kCommentParams[] = {"token", "value"};
constexpr Signature kCommentNew{"__new__", "Comment", kCommentParams, 0, 2, {}};
constexpr const char* kTextParams[] = {"token"};
constexpr Signature kTextNew{"__new__", "Text", kTextParams, 0, 1, {}};
constexpr const char* kExprParams[] = {"token", "value", "used_variables", "comments"};
constexpr Signature kExprNew{"__new__", "Expr", kExprParams, 0, 4, {}};

// The token's own repr writes its content raw, between single quotes.
void write_token_repr(std::string& out, const tp::Token& token) {
  // Nothing in the content is escaped, so a quote or line break shows up as it is: content it's
  // gives Token(content='it's', and the output can't be counted on to parse as a Python literal.
  out += "Token(content='";
  out += token.content;
  out += "', start_index=";
  write_debug(out, token.start_index);
  out += ", end_index=";
  write_debug(out, token.end_index);
  out += ", line_col=";
  write_debug(out, token.line_col);
  out += ')';
}

// The setter is null in each row, which makes the attributes read-only from Python. CPython walks
// the table until it meets a null name, so the all-null row has to stay last.
PyGetSetDef token_getset[] = {
    {"content", get_field<tp::Token, &tp::Token::content>, nullptr, "String content of the token", nullptr},
    {"start_index", get_field<tp::Token, &tp::Token::start_index>, nullptr, "Start index in the original input string",
     nullptr},
    {"end_index", get_field<tp::Token, &tp::Token::end_index>, nullptr, "End index in the original input string",
     nullptr},
    {"line_col", get_field<tp::Token, &tp::Token::line_col>, nullptr, "Line and column number", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef comment_getset[] = {
    {"token", get_field<tp::Comment, &tp::Comment::token>, nullptr,
     "Token containing the entire comment span including `{# #}` or `<!-- ... -->` delimiters", nullptr},
    {"value", get_field<tp::Comment, &tp::Comment::value>, nullptr,
     "Token for the comment text (without the delimiters)", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef text_getset[] = {
    {"token", get_field<tp::Text, &tp::Text::token>, nullptr,
     "Token containing the text content and position information", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The rows keep the order of kExprParams and of the member pointers in expr_class; the getters
// themselves work by name, so their order has no effect on lookups.
PyGetSetDef expr_getset[] = {
    {"token", get_field<tp::Expr, &tp::Expr::token>, nullptr,
     "Token containing the entire expression span including `{{ }}` delimiters", nullptr},
    {"value", get_field<tp::Expr, &tp::Expr::value>, nullptr,
     "A single value inside the expression with optional filters", nullptr},
    {"used_variables", get_field<tp::Expr, &tp::Expr::used_variables>, nullptr,
     "Variables that are used from the outside context", nullptr},
    {"comments", get_field<tp::Expr, &tp::Expr::comments>, nullptr, "Comments found in the original source", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyTypeObject* token_class() {
  // Initialization of a local static runs once, and concurrent first callers wait for it. The doc
  // opens with the call form closed by a `--` line and a blank line, which CPython splits off as
  // the text signature, so those names should agree with kTokenParams. Token is the one class here
  // with its own repr writer.
  static PyTypeObject* cell = create_tree_class<tp::Token>({
      .name = "Token",
      .doc = "Token(content, start_index, end_index, line_col)\n--\n\n"
             "Represents a section in the template string.\n\n"
             "The section may represent anything from variable references, Python expressions,\n"
             "entire components or tags, plain text, or even comments.",
      .ctor = &record_new<tp::Token, tp::Token, kTokenNew, &tp::Token::content, &tp::Token::start_index,
                          &tp::Token::end_index, &tp::Token::line_col>,
      .getset = token_getset,
      .repr = &repr_slot<tp::Token, write_token_repr>,
      .compare = &compare_slot<tp::Token>,
      .getattro = &own_field_getattro<token_getset>,
  });
  return cell;
}

PyTypeObject* comment_class() {
  // Both members are tokens, so swapping the two pointers in the constructor would still compile
  // and would silently exchange the full span and the inner text.
  static PyTypeObject* cell = create_tree_class<tp::Comment>({
      .name = "Comment",
      .doc = "Comment(token, value)\n--\n\n"
             "Represents a template comment like `{# ... #}` or `<!-- ... -->`\n\n"
             "- `{# ... #}` comments are NOT included in the output.\n"
             "- `<!-- ... -->` comments ARE included in the output, and treated as text.",
      .ctor = &record_new<tp::Comment, tp::Comment, kCommentNew, &tp::Comment::token, &tp::Comment::value>,
      .getset = comment_getset,
      .repr = &repr_slot<tp::Comment, write_call_form<tp::Comment>>,
      .compare = &compare_slot<tp::Comment>,
      .getattro = &own_field_getattro<comment_getset>,
  });
  return cell;
}

PyTypeObject* text_class() {
  // With a single parameter, the repr, comparison and constructor all rest on the one token
  // member.
  static PyTypeObject* cell = create_tree_class<tp::Text>({
      .name = "Text",
      .doc = "Text(token)\n--\n\nRepresents plain text in a template",
      .ctor = &record_new<tp::Text, tp::Text, kTextNew, &tp::Text::token>,
      .getset = text_getset,
      .repr = &repr_slot<tp::Text, write_call_form<tp::Text>>,
      .compare = &compare_slot<tp::Text>,
      .getattro = &own_field_getattro<text_getset>,
  });
  return cell;
}

PyTypeObject* expr_class() {
  // The four pointers are matched to kExprParams by position, from token through comments.
  static PyTypeObject* cell = create_tree_class<tp::Expr>({
      .name = "Expr",
      .doc = "Expr(token, value, used_variables, comments)\n--\n\nRepresents a template expression `{{ ... }}`",
      .ctor = &record_new<tp::Expr, tp::Expr, kExprNew, &tp::Expr::token, &tp::Expr::value,
                          &tp::Expr::used_variables, &tp::Expr::comments>,
      .getset = expr_getset,
      .repr = &repr_slot<tp::Expr, write_call_form<tp::Expr>>,
      .compare = &compare_slot<tp::Expr>,
      .getattro = &own_field_getattro<expr_getset>,
  });
  return cell;
}

}  // namespace tolvo::py
