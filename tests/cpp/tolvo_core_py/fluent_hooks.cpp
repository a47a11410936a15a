// fluent_parse_json: the Fluent parser's tree as JSON, for the tests that
// compare it with the Python Fluent packages.
#include "fluent_hooks.h"

#include <string>

#include "tolvo_core_py/call.h"
#include "tolvo_core_py/convert.h"
#include "tolvo_core_py/entry.h"
#include "vesk_fluent/parser.h"
#include "vesk_json/writer.h"

namespace tolvo::py {
namespace {

namespace fl = vesk::fluent;

// Writes the tree; walks recurse as deep as the parser's nesting limit.
class TreeJson {
 public:
  // The one buffer every method appends to, in document order. A value writer adds no comma before
  // itself; whoever writes the surrounding array or object places it.
  std::string out;

  void string(std::string_view text) { vesk::json::write_string(out, text); }

  // A slice becomes a three-element array of text, start and end, so a comparison covers positions
  // as well as text: "hi" from 5 to 7 is written ["hi",5,7].
  void slice(const fl::SharedSourceSlice& s) {
    out += '[';
    string(s.text());
    out += ',' + std::to_string(s.start()) + ',' + std::to_string(s.end()) + ']';
  }

  void key(std::string_view name) {
    string(name);
    out += ':';
  }

  // ',"name":' after a previous member.
  void member(std::string_view name) {
    out += ',';
    key(name);
  }

  // Opens an object and leaves it open after its "type" member. The caller adds further members
  // with member(), which supplies the comma, and must append the closing brace itself.
  void typed(std::string_view type) {
    out += '{';
    key("type");
    string(type);
  }

  void identifier(const fl::Identifier& id) { slice(id.name); }

  void optional_identifier(const std::optional<fl::Identifier>& id) {
    if (id) {
      identifier(*id);
    } else {
      out += "null";
    }
  }

  // An absent comment is null, while a present one is an array with one slice per content element,
  // so a comment without content would be [] and stays distinct from none.
  void comment(const fl::OptionalBox<fl::Comment>& c) {
    if (!c) {
      out += "null";
      return;
    }
    out += '[';
    for (size_t i = 0; i < c->content.size(); ++i) {
      if (i) out += ',';
      slice(c->content[i]);
    }
    out += ']';
  }

  // Writes a complete object, closing brace included. With no arguments and an end of 12 it is
  // {"type":"CallArguments","positional":[],"named":[],"end":12}.
  void arguments(const fl::CallArguments& args) {
    typed("CallArguments");
    member("positional");
    out += '[';
    for (size_t i = 0; i < args.positional.size(); ++i) {
      if (i) out += ',';
      inline_expression(args.positional[i]);
    }
    // The comma is already in this text, so key() follows; member() would write a second one.
    out += "],";
    key("named");
    out += '[';
    for (size_t i = 0; i < args.named.size(); ++i) {
      if (i) out += ',';
      out += '{';
      key("name");
      identifier(args.named[i].name);
      member("value");
      inline_expression(args.named[i].value);
      out += '}';
    }
    out += "],";
    key("end");
    out += std::to_string(args.end) + '}';
  }

  // Recursion runs through here: arguments and select selectors come back to this method, and a
  // nested placeable goes through placeable(). Each branch opens an object with typed(), and the
  // line after the chain closes it.
  void inline_expression(const fl::InlineExpression& e) {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          // Both literals have the same shape and differ only in the type name. The value is the
          // source slice, not a converted number or an unescaped string.
          if constexpr (std::is_same_v<T, fl::StringLiteral> || std::is_same_v<T, fl::NumberLiteral>) {
            typed(std::is_same_v<T, fl::StringLiteral> ? "StringLiteral" : "NumberLiteral");
            member("value");
            slice(x.value);
          } else if constexpr (std::is_same_v<T, fl::FunctionReference>) {
            typed("FunctionReference");
            member("id");
            identifier(x.id);
            member("arguments");
            arguments(x.arguments);
          } else if constexpr (std::is_same_v<T, fl::MessageReference>) {
            typed("MessageReference");
            member("id");
            identifier(x.id);
            member("attribute");
            optional_identifier(x.attribute);
          } else if constexpr (std::is_same_v<T, fl::TermReference>) {
            typed("TermReference");
            member("id");
            identifier(x.id);
            member("attribute");
            optional_identifier(x.attribute);
            member("arguments");
            // Absent arguments are written as null, while a present but empty list still gives an
            // object with two empty arrays.
            if (x.arguments) {
              arguments(*x.arguments);
            } else {
              out += "null";
            }
          } else if constexpr (std::is_same_v<T, fl::VariableReference>) {
            typed("VariableReference");
            member("id");
            identifier(x.id);
          } else {
            placeable(x);
            // placeable() has closed its own object, so leaving here skips the shared closing
            // brace below, which would unbalance the JSON.
            return;
          }
          out += '}';
        },
        e.value);
  }

  // The expression is either a select or an inline expression, and both end up in "expression".
  // For a number literal 5 at 2 to 3 the result is
  // {"type":"Placeable","expression":{"type":"NumberLiteral","value":["5",2,3]}}.
  void placeable(const fl::Placeable& p) {
    typed("Placeable");
    member("expression");
    if (const auto* select = std::get_if<fl::SelectExpression>(&p.expression->value)) {
      typed("SelectExpression");
      member("selector");
      inline_expression(select->selector);
      member("variants");
      out += '[';
      for (size_t i = 0; i < select->variants.size(); ++i) {
        const fl::Variant& v = select->variants[i];
        if (i) out += ',';
        out += '{';
        key("key");
        // A variant key is written as a typed object, unlike the bare slice of identifier(),
        // because it may be a name or a number and the slice alone would not tell which.
        if (const auto* id = std::get_if<fl::Identifier>(&v.key)) {
          typed("Identifier");
          member("name");
          slice(id->name);
        } else {
          typed("NumberLiteral");
          member("value");
          slice(std::get<fl::NumberLiteral>(v.key).value);
        }
        // Closes the key object opened in either branch and separates it from "value", hence key()
        // and not member() next.
        out += "},";
        key("value");
        pattern(v.value);
        member("default");
        out += v.is_default ? "true" : "false";
        out += '}';
      }
      // Ends the variants array and the SelectExpression; the brace after the branches ends the
      // Placeable around it.
      out += "]}";
    } else {
      inline_expression(std::get<fl::InlineExpression>(p.expression->value));
    }
    out += '}';
  }

  // Elements keep their source order. A text element is closed here, while placeable() closes its
  // own object.
  void pattern(const fl::Pattern& p) {
    out += '[';
    for (size_t i = 0; i < p.elements.size(); ++i) {
      if (i) out += ',';
      if (const auto* text = std::get_if<fl::TextElement>(&p.elements[i].value)) {
        typed("TextElement");
        member("value");
        slice(text->value);
        out += '}';
      } else {
        placeable(std::get<fl::Placeable>(p.elements[i].value));
      }
    }
    out += ']';
  }

  void attributes(const fl::List<fl::Attribute>& attrs) {
    out += '[';
    for (size_t i = 0; i < attrs.size(); ++i) {
      if (i) out += ',';
      out += '{';
      key("id");
      identifier(attrs[i].id);
      member("value");
      pattern(attrs[i].value);
      out += '}';
    }
    out += ']';
  }

  // Each branch leaves its object open for the single brace at the end. Junk is the last case, and
  // std::get would throw std::bad_variant_access if the entry held another alternative.
  void entry(const fl::Entry& e) {
    if (const auto* m = std::get_if<fl::Message>(&e.value)) {
      typed("Message");
      member("id");
      identifier(m->id);
      member("value");
      // A message may have no pattern of its own, which gives null; a term's value is written
      // without such a check.
      if (m->value) {
        pattern(*m->value);
      } else {
        out += "null";
      }
      member("attributes");
      attributes(m->attributes);
      member("comment");
      comment(m->comment);
    } else if (const auto* t = std::get_if<fl::Term>(&e.value)) {
      typed("Term");
      member("id");
      identifier(t->id);
      member("value");
      pattern(t->value);
      member("attributes");
      attributes(t->attributes);
      member("comment");
      comment(t->comment);
    } else if (const auto* c = std::get_if<fl::CommentEntry>(&e.value)) {
      // The level selects only the type name; the text goes through comment() and so has the same
      // array form as a comment attached to a message or term.
      typed(c->level == fl::CommentLevel::kComment ? "Comment"
            : c->level == fl::CommentLevel::kGroup ? "GroupComment"
                                                    : "ResourceComment");
      member("content");
      comment(c->comment);
    } else {
      typed("Junk");
      member("content");
      slice(std::get<fl::Junk>(e.value).content);
    }
    out += '}';
  }
};

constexpr const char* kParams[] = {"source", "nesting_limit"};
constexpr Signature kParse{"fluent_parse_json", nullptr, kParams, 0, 1, {}};

}  // namespace

PyObject* fluent_parse_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<2>(kParse, args, nargs, kwnames));
    std::string_view source = TOLVO_TRY(for_argument("source", extract_str(a[0])));
    uint64_t limit = fl::kAuthoredNestingLimit;
    if (a[1] != nullptr) limit = TOLVO_TRY(for_argument("nesting_limit", extract_u64(a[1])));
    // The check comes before the cast to 32 bits, where 4294967297 would turn into 1 and pass
    // unnoticed. It also bounds how deep the recursion of TreeJson can go.
    if (limit > fl::kMaxNestingLimit) return fail_value_error("nesting_limit is too large");
    // The parser is given a copy of the argument's text, not a view of the Python string.
    fl::ParseResult result =
        fl::parse_resource(fl::source_slice_from_str(std::string(source)), static_cast<uint32_t>(limit));
    TreeJson json;
    json.out += "{\"entries\":[";
    for (size_t i = 0; i < result.resource.entries.size(); ++i) {
      if (i) json.out += ',';
      json.entry(result.resource.entries[i]);
    }
    json.out += "],\"errors\":[";
    // Errors go in an array of their own beside the entries, each with its numeric start and end
    // and its message text. Source that does not parse is thus reported in the result and does not
    // raise here.
    for (size_t i = 0; i < result.errors.size(); ++i) {
      const fl::ParseError& error = result.errors[i];
      if (i) json.out += ',';
      json.out += "{\"start\":" + std::to_string(error.start) + ",\"end\":" + std::to_string(error.end) + ",";
      json.key("text");
      json.string(error.text());
      json.out += '}';
    }
    json.out += "]}";
    return to_py(json.out);
  });
}

}  // namespace tolvo::py
