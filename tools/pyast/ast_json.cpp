// The JSON writer of pyast: our syntax tree in CPython's ast vocabulary.
#include "tools/pyast/ast_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "vesk_python_ast/ast.h"
#include "vesk_python_ast/debug_names.h"
#include "vesk_python_ast/joined_values.h"

namespace vesk::tools {
namespace {

// Integers from 2**53 on are written as tagged decimal text, the limit of
// numbers every JSON reader keeps exactly.
constexpr uint64_t kExactJsonInteger = uint64_t{1} << 53;

// Line and column of byte offsets, as CPython counts them.
class LineTable {
 public:
  // Records the byte offset at which each line starts. "a\r\nb" gives {0, 3}. With a byte order
  // mark the first line starts at 3, so the mark does not count towards its columns.
  explicit LineTable(std::string_view source) {
    starts_.push_back(source.starts_with("\xEF\xBB\xBF") ? 3 : 0);
    for (size_t i = 0; i < source.size(); ++i) {
      // Steps onto the `\n` of a `\r\n` pair, so that the pair makes one line start. Without this
      // the pair would count as two breaks and later line numbers would be too high.
      if (source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n') ++i;
      if (source[i] == '\n' || source[i] == '\r') starts_.push_back(static_cast<TextSize>(i + 1));
    }
  }

  // Appends `"line":L,"column":C` under the given key names.
  void write(TextSize offset, const char* line_key, const char* column_key, std::string& out) const {
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    const size_t line = static_cast<size_t>(after - starts_.begin());  // 1-based
    // Columns are 0-based and count UTF-8 bytes, not characters: what follows a leading `é` is at
    // column 2.
    const TextSize column = offset - std::min(offset, starts_[line - 1]);
    out += ",\"";
    out += line_key;
    out += "\":";
    out += std::to_string(line);
    out += ",\"";
    out += column_key;
    out += "\":";
    out += std::to_string(column);
  }

 private:
  // Ascending, because the constructor scans forwards once; the binary search in `write` depends
  // on it.
  std::vector<TextSize> starts_;
};

// Walks the tree once, depth first, and appends the JSON to `out`. A node is written as `open`,
// then `key` and value pairs, then `close`, or a bare brace for nodes without a position. Nothing
// is buffered or reordered, so the order of the calls is the order of the fields. The recursion
// goes as deep as the tree is nested.
class Writer {
 public:
  Writer(std::string_view source, const PyTokens& tokens) : source_(source), tokens_(tokens), lines_(source) {}

  std::string out;

  // CPython's Module has no position fields, so the object ends with a plain brace instead of
  // `close`. `type_ignores` is written as an empty list whatever the source holds.
  void module(const ModModule& m) {
    out += "{\"_type\":\"Module\",\"body\":";
    body(m.body);
    out += ",\"type_ignores\":[]}";
  }

 private:
  // ------------------------------------------------------------ JSON bits

  void open(std::string_view type) {
    // Leaves the object open; the caller must end it. Since `_type` is already written, each later
    // member can start with a comma without asking whether it is the first.
    out += "{\"_type\":\"";
    out += type;
    out += '"';
  }
  // The name is copied without escaping, so pass plain literals only.
  void key(const char* name) {
    out += ",\"";
    out += name;
    out += "\":";
  }
  // Closes a node with CPython's four position fields.
  void close(TextRange r) {
    // `write` starts with a comma, so the positions can follow the last member directly. They are
    // written last, just before the closing brace.
    lines_.write(r.start(), "lineno", "col_offset", out);
    lines_.write(r.end(), "end_lineno", "end_col_offset", out);
    out += '}';
  }
  // For operators and expression contexts, which CPython models as nodes with neither fields nor a
  // position.
  void tag(std::string_view type) {
    open(type);
    out += '}';
  }
  void string(std::string_view text) {
    out += '"';
    for (const char c : text) {
      // `char` may be signed: 0xC3 would then be -61, compare below 0x20 and be escaped as a
      // control character.
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (byte < 0x20 || byte == 0x7F) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\u%04x", byte);
        out += buffer;
      } else {
        out += c;
      }
    }
    out += '"';
  }
  // Infinity and NaN are not standard JSON, but Python's json module reads these spellings. They
  // are handled first because `to_chars` would write `inf` and `nan`.
  void number(double value) {
    if (std::isinf(value)) {
      out += value > 0 ? "Infinity" : "-Infinity";
      return;
    }
    if (std::isnan(value)) {
      out += "NaN";
      return;
    }
    char buffer[32];
    // `to_chars` gives the shortest text that reads back as the same double. It writes no
    // terminating null, so the length comes from `result.ptr`.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    out += text;
    // Keeps a float distinguishable from an integer: 1.0 comes out of `to_chars` as `1` and
    // becomes `1.0`, while `1e+22` already has an exponent and stays.
    if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
  }
  void name_or_null(const std::optional<Identifier>& name) {
    if (name)
      string(name->id.view());
    else
      out += "null";
  }

  template <class Items, class Write>
  void array(const Items& items, Write&& write) {
    // Puts the commas between items, so `write` must append exactly one JSON value per call; a
    // callback that skipped an item would leave a stray comma. An empty list gives `[]`.
    out += '[';
    bool first = true;
    for (const auto& item : items) {
      if (!first) out += ',';
      first = false;
      write(item);
    }
    out += ']';
  }
  template <class List>
  void exprs(const List& items) {
    array(items, [this](const PyExpr& e) { expr(e); });
  }
  // An absent child is written as null instead of being dropped, so the key stays present.
  void optional(const PyExpr* e) {
    if (e == nullptr)
      out += "null";
    else
      expr(*e);
  }
  void body(const ThinList<PyStmt>& statements) {
    array(statements, [this](const PyStmt& s) { stmt(s); });
  }

  // The first token of `kinds` starting at or after `offset`.
  TextSize token_at_or_after(TextSize offset, std::initializer_list<PyTokenKind> kinds) const {
    // The binary search needs the tokens in ascending order of start. From the first one at or
    // after `offset` the loop goes forward until a kind matches.
    auto it = std::lower_bound(tokens_.begin(), tokens_.end(), offset,
                               [](const PyToken& t, TextSize at) { return t.start() < at; });
    for (; it != tokens_.end(); ++it)
      if (std::find(kinds.begin(), kinds.end(), it->kind) != kinds.end()) return it->start();
    // With no match the caller gets its own offset back, so the result is usable as a position
    // either way.
    return offset;
  }

  // --------------------------------------------------------- expressions

  void expr(const PyExpr& e) {
    // The overload of `record` is chosen by the static type of the node, so a new expression kind
    // needs an overload of its own.
    e.visit([this](const auto& node) { record(node); });
  }

  void context(ExprContext ctx) {
    key("ctx");
    // `Invalid` only appears in trees with errors, which are not written.
    tag(ctx == ExprContext::Invalid ? "Load" : debug_name(ctx));
  }

  void record(const ExprBoolOp& n) {
    open("BoolOp");
    key("op");
    tag(n.op == BoolOperator::And ? "And" : "Or");
    key("values");
    exprs(n.values);
    close(n.range);
  }
  void record(const ExprNamed& n) {
    open("NamedExpr");
    key("target");
    expr(*n.target);
    key("value");
    expr(*n.value);
    close(n.range);
  }
  void record(const ExprBinOp& n) {
    open("BinOp");
    key("left");
    expr(*n.left);
    key("op");
    tag(debug_name(n.op));
    key("right");
    expr(*n.right);
    close(n.range);
  }
  void record(const ExprUnaryOp& n) {
    open("UnaryOp");
    key("op");
    tag(debug_name(n.op));
    key("operand");
    expr(*n.operand);
    close(n.range);
  }
  void record(const ExprLambda& n) {
    open("Lambda");
    key("args");
    // Null for a lambda without parameters; `parameters` then writes an empty arguments object.
    parameters(n.parameters.get());
    key("body");
    expr(*n.body);
    close(n.range);
  }
  void record(const ExprIf& n) {
    open("IfExp");
    key("test");
    expr(*n.test);
    key("body");
    expr(*n.body);
    key("orelse");
    expr(*n.orelse);
    close(n.range);
  }
  void record(const ExprDict& n) {
    open("Dict");
    key("keys");
    // A `**rest` entry has no key and is written as null, which keeps `keys` and `values`
    // parallel: `{1: a, **b}` has a key list of the constant 1 and null, and a value list of a and
    // b.
    array(n.items, [this](const DictItem& item) { optional(item.key ? &*item.key : nullptr); });
    key("values");
    array(n.items, [this](const DictItem& item) { expr(item.value); });
    close(n.range);
  }
  void record(const ExprSet& n) {
    open("Set");
    key("elts");
    exprs(n.elts);
    close(n.range);
  }
  void comprehensions(const ThinList<Comprehension>& generators) {
    key("generators");
    array(generators, [this](const Comprehension& c) {
      open("comprehension");
      key("target");
      expr(c.target);
      key("iter");
      expr(c.iter);
      key("ifs");
      exprs(c.ifs);
      key("is_async");
      // CPython stores this flag as an integer, hence 1 or 0 and not a JSON boolean. The
      // comprehension itself has no position, so a bare brace ends it.
      out += c.is_async ? '1' : '0';
      out += '}';
    });
  }
  void record(const ExprListComp& n) {
    open("ListComp");
    key("elt");
    expr(*n.elt);
    comprehensions(n.generators);
    close(n.range);
  }
  void record(const ExprSetComp& n) {
    open("SetComp");
    key("elt");
    expr(*n.elt);
    comprehensions(n.generators);
    close(n.range);
  }
  void record(const ExprDictComp& n) {
    open("DictComp");
    key("key");
    optional(n.key.get());
    key("value");
    expr(*n.value);
    comprehensions(n.generators);
    close(n.range);
  }
  void record(const ExprGenerator& n) {
    generator(n, n.range);
  }
  // Takes the range as a parameter because a call can replace the generator's own range with that
  // of its argument list.
  void generator(const ExprGenerator& n, TextRange range) {
    open("GeneratorExp");
    key("elt");
    expr(*n.elt);
    comprehensions(n.generators);
    close(range);
  }
  void record(const ExprAwait& n) {
    open("Await");
    key("value");
    expr(*n.value);
    close(n.range);
  }
  void record(const ExprYield& n) {
    open("Yield");
    key("value");
    optional(n.value.get());
    close(n.range);
  }
  void record(const ExprYieldFrom& n) {
    open("YieldFrom");
    key("value");
    expr(*n.value);
    close(n.range);
  }
  void record(const ExprCompare& n) {
    open("Compare");
    key("left");
    expr(*n.left);
    key("ops");
    // `ops` and `comparators` run in parallel: `a < b <= c` has left a, the operators Lt and LtE,
    // and the comparators b and c.
    array(n.ops, [this](CompareOperator op) { tag(debug_name(op)); });
    key("comparators");
    exprs(n.comparators);
    close(n.range);
  }
  void keyword(const Keyword& k) {
    open("keyword");
    key("arg");
    // Null for a `**mapping` argument, which has no name.
    name_or_null(k.arg);
    key("value");
    expr(k.value);
    close(k.range);
  }
  void record(const ExprCall& n) {
    open("Call");
    key("func");
    expr(*n.func);
    key("args");
    const auto& args = n.arguments.args;
    const ExprGenerator* bare = nullptr;
    // Looks for a generator that is the sole argument and has no parentheses of its own. In `f(x
    // for x in y)` it is reported from byte 1 to 15, with the call's parentheses; in `f((x for x
    // in y))` it keeps its own range.
    if (args.size() == 1 && n.arguments.keywords.size() == 0)
      if (const auto* g = args[0].template get_if<ExprGenerator>(); g != nullptr && !g->parenthesized) bare = g;
    if (bare != nullptr) {
      // CPython gives the generator the call's parentheses.
      out += '[';
      generator(*bare, n.arguments.range);
      out += ']';
    } else {
      exprs(args);
    }
    key("keywords");
    array(n.arguments.keywords, [this](const Keyword& k) { keyword(k); });
    close(n.range);
  }

  // The values of an f-string-like node as CPython joins them
  // (vesk_python_ast/joined_values.h); `feed(values, literal, field)` hands
  // them its parts. Inner nodes carry the range of the whole string: CPython
  // 3.11's own inner positions are not exact, and comparisons leave them out.
  template <class Feed>
  void joined_values(TextRange range, Feed&& feed) {
    // Literals and fields arrive interleaved through two callbacks, so `array` cannot place the
    // commas. Both callbacks share `first` through `separate` instead.
    out += '[';
    bool first = true;
    const auto separate = [this, &first] {
      if (!first) out += ',';
      first = false;
    };
    const auto literal = [&](std::string_view text) {
      separate();
      open("Constant");
      key("value");
      string(text);
      key("kind");
      out += "null";
      close(range);
    };
    const auto field = [&](const InterpolatedElement& element) {
      separate();
      formatted_value(element, range);
    };
    JoinedValues values;
    feed(values, literal, field);
    // Must come after `feed`. Plain parts are handed over without a callback, so text at the end
    // is still held in `values`; without the flush the "b" of `f"{a}" "b"` would be lost.
    values.flush(literal);
    out += ']';
  }
  void formatted_value(const InterpolatedElement& element, TextRange range) {
    open("FormattedValue");
    key("value");
    expr(*element.expression);
    key("conversion");
    // CPython's field is a character code, such as 114 for `!r`, so it is written as a number.
    out += std::to_string(static_cast<int>(joined_conversion(element)));
    key("format_spec");
    // A format spec can hold fields itself, as in `f"{x:{w}}"`, so this method and `joined_values`
    // call each other. Each level has its own `JoinedValues`, which keeps pending text of the spec
    // apart from that of the outer string.
    if (element.format_spec) {
      open("JoinedStr");
      key("values");
      joined_values(range, [&](JoinedValues& values, const auto& literal, const auto& field) {
        values.elements(element.format_spec->elements, literal, field);
      });
      close(range);
    } else {
      out += "null";
    }
    close(range);
  }

  void record(const ExprFString& n) {
    open("JoinedStr");
    key("values");
    joined_values(n.range, [&](JoinedValues& values, const auto& literal, const auto& field) {
      // Implicit concatenation can mix plain strings and f-strings, as in `"a" f"{b}"`. Both kinds
      // feed the same `values`, so that adjacent text can be joined across the parts.
      for (const FStringPart& part : n.value.parts()) {
        if (const auto* plain = std::get_if<StringLiteral>(&part))
          values.text(plain->value.view());
        else
          values.elements(std::get<FString>(part).elements, literal, field);
      }
    });
    close(n.range);
  }
  void record(const ExprTString& n) {
    // 3.14's TemplateStr, with the values joined as an f-string's.
    open("TemplateStr");
    key("values");
    // Fields come out as FormattedValue here too, since `joined_values` writes them through
    // `formatted_value`.
    joined_values(n.range, [&](JoinedValues& values, const auto& literal, const auto& field) {
      for (const TString& part : n.value.parts()) values.elements(part.elements, literal, field);
    });
    close(n.range);
  }

  // Opens a Constant up to its value. The caller writes exactly one JSON value and then calls
  // `constant_tail`, which adds `kind` and the position.
  void constant_head() {
    open("Constant");
    key("value");
  }
  void constant_tail(TextRange range, bool u_prefix = false) {
    key("kind");
    out += u_prefix ? "\"u\"" : "null";
    close(range);
  }
  void record(const ExprStringLiteral& n) {
    constant_head();
    string(n.value.to_str());
    const auto parts = n.value.parts();
    // The prefix of the first part decides: `u"a" "b"` has kind "u", `"a" u"b"` has null. The
    // emptiness check must stay in front of `front()`.
    constant_tail(n.range, !parts.empty() && parts.front().flags.prefix() == StringLiteralPrefix::Unicode);
  }
  void record(const ExprBytesLiteral& n) {
    constant_head();
    // JSON has no byte strings, so the bytes of the joined parts become lowercase hex under a tag:
    // `b"a\n"` gives "610a".
    out += "{\"_bytes\":\"";
    static const char* const kHex = "0123456789abcdef";
    for (const BytesLiteral& part : n.value.parts()) {
      for (const char c : part.value.view()) {
        // The cast to unsigned comes before the shift; a negative `char` would otherwise index in
        // front of the table.
        out += kHex[static_cast<unsigned char>(c) >> 4];
        out += kHex[static_cast<unsigned char>(c) & 15];
      }
    }
    out += "\"}";
    constant_tail(n.range);
  }
  void record(const ExprNumberLiteral& n) {
    constant_head();
    if (const Int* i = std::get_if<Int>(&n.value)) {
      const std::optional<uint64_t> small = i->as_u64();
      // 9007199254740991 is still written as a bare number; 9007199254740992, which is 2**53, is
      // written as tagged text.
      if (small && *small < kExactJsonInteger) {
        out += std::to_string(*small);
      } else {
        out += "{\"_int\":\"";
        // Without a 64-bit value there is only the literal's text, which may carry a base prefix
        // and underscores; `integer_literal_decimal` turns it into decimal.
        out += small ? std::to_string(*small) : integer_literal_decimal(i->big_text());
        out += "\"}";
      }
    } else if (const double* f = std::get_if<double>(&n.value)) {
      number(*f);
    } else {
      const Complex& c = std::get<Complex>(n.value);
      out += "{\"_complex\":[";
      number(c.real);
      out += ',';
      number(c.imag);
      out += "]}";
    }
    constant_tail(n.range);
  }
  void record(const ExprBooleanLiteral& n) {
    constant_head();
    out += n.value ? "true" : "false";
    constant_tail(n.range);
  }
  void record(const ExprNoneLiteral& n) {
    constant_head();
    out += "null";
    constant_tail(n.range);
  }
  void record(const ExprEllipsisLiteral& n) {
    constant_head();
    // Tagged, because a bare null already stands for `None`.
    out += "{\"_ellipsis\":true}";
    constant_tail(n.range);
  }
  void record(const ExprAttribute& n) {
    open("Attribute");
    key("value");
    expr(*n.value);
    key("attr");
    string(n.attr.id.view());
    context(n.ctx);
    close(n.range);
  }
  void record(const ExprSubscript& n) {
    open("Subscript");
    key("value");
    expr(*n.value);
    key("slice");
    expr(*n.slice);
    context(n.ctx);
    close(n.range);
  }
  void record(const ExprStarred& n) {
    open("Starred");
    key("value");
    expr(*n.value);
    context(n.ctx);
    close(n.range);
  }
  void record(const ExprName& n) {
    open("Name");
    key("id");
    string(n.id.view());
    context(n.ctx);
    close(n.range);
  }
  void record(const ExprList& n) {
    open("List");
    key("elts");
    exprs(n.elts);
    context(n.ctx);
    close(n.range);
  }
  void record(const ExprTuple& n) {
    open("Tuple");
    key("elts");
    exprs(n.elts);
    context(n.ctx);
    close(n.range);
  }
  void record(const ExprSlice& n) {
    open("Slice");
    key("lower");
    // Bounds left out become null: `a[1:]` has a lower bound, and null for upper and step.
    optional(n.lower.get());
    key("upper");
    optional(n.upper.get());
    key("step");
    optional(n.step.get());
    close(n.range);
  }
  void record(const ExprIpyEscapeCommand& n) {
    // Not a CPython node; only its position is written, not the text of the command.
    open("IpyEscapeCommand");
    close(n.range);
  }

  // ---------------------------------------------------------- parameters

  void arg(const Parameter& p) {
    open("arg");
    key("arg");
    string(p.name.id.view());
    key("annotation");
    optional(p.annotation.get());
    key("type_comment");
    out += "null";
    // CPython's arg spans the name and annotation (with the annotation's
    // parentheses), without `*` or `**`.
    close(TextRange(p.name.range.start(), p.range.end()));
  }
  void parameters(const Parameters* p) {
    open("arguments");
    const auto args = [this](const ThinList<ParameterWithDefault>& list) {
      // Only the parameter is written here; defaults go into the separate lists `kw_defaults` and
      // `defaults`, as CPython has them.
      array(list, [this](const ParameterWithDefault& d) { arg(d.parameter); });
    };
    const auto optional_arg = [this](const Parameter* a) {
      if (a == nullptr)
        out += "null";
      else
        arg(*a);
    };
    if (p == nullptr) {
      // Spells out the fields of the code below for a missing parameter list, so a field changed
      // there has to be changed here as well.
      out += ",\"posonlyargs\":[],\"args\":[],\"vararg\":null,\"kwonlyargs\":[],\"kw_defaults\":[],"
             "\"kwarg\":null,\"defaults\":[]}";
      return;
    }
    key("posonlyargs");
    args(p->posonlyargs);
    key("args");
    args(p->args);
    key("vararg");
    optional_arg(p->vararg.get());
    key("kwonlyargs");
    args(p->kwonlyargs);
    key("kw_defaults");
    // Parallel to `kwonlyargs`, with null for a parameter without a default: `def f(*, a, b=1)`
    // gives null and then the constant 1.
    array(p->kwonlyargs, [this](const ParameterWithDefault& d) { optional(d.default_.get()); });
    key("kwarg");
    optional_arg(p->kwarg.get());
    key("defaults");
    out += '[';
    bool first = true;
    // One list for positional-only and ordinary parameters, without nulls, because CPython lines
    // it up with the last parameters. `def f(a, /, b=1, c=2)` gives 1 and 2, which belong to b and
    // c.
    for (const auto* list : {&p->posonlyargs, &p->args}) {
      for (const ParameterWithDefault& d : *list) {
        if (!d.default_) continue;
        if (!first) out += ',';
        first = false;
        expr(*d.default_);
      }
    }
    out += "]}";
  }

  // ---------------------------------------------------------- statements

  void stmt(const PyStmt& s) {
    s.visit([this](const auto& node) { statement(node); });
  }

  void type_params(const TypeParams* params) {
    // Without type parameters the key is left out altogether. A type alias differs: its writer
    // adds an empty list itself.
    if (params == nullptr) return;
    key("type_params");
    array(params->type_params, [this](const TypeParam& t) { t.visit([this](const auto& n) { type_param(n); }); });
  }
  void type_param(const TypeParamTypeVar& n) {
    open("TypeVar");
    key("name");
    string(n.name.id.view());
    key("bound");
    optional(n.bound.get());
    key("default_value");
    optional(n.default_.get());
    close(n.range);
  }
  void type_param(const TypeParamTypeVarTuple& n) {
    open("TypeVarTuple");
    key("name");
    string(n.name.id.view());
    key("default_value");
    optional(n.default_.get());
    close(n.range);
  }
  void type_param(const TypeParamParamSpec& n) {
    open("ParamSpec");
    key("name");
    string(n.name.id.view());
    key("default_value");
    optional(n.default_.get());
    close(n.range);
  }

  void decorators(const ThinList<Decorator>& list) {
    key("decorator_list");
    // The expression alone is written, so the `@` is not part of the reported position.
    array(list, [this](const Decorator& d) { expr(d.expression); });
  }
  // CPython starts a decorated definition at its keyword.
  TextRange definition_range(const ThinList<Decorator>& list, TextRange range) const {
    if (list.size() == 0) return range;
    // The search starts behind the last decorator, so an `async` inside a decorator's
    // comprehension is not taken for the definition's. In "@a\ndef f(): pass" it starts at byte 2
    // and finds `def` at 3. For `async def` the `async` comes first and wins.
    const TextSize keyword = token_at_or_after(list[list.size() - 1].range.end(),
                                               {PyTokenKind::Async, PyTokenKind::Def, PyTokenKind::Class});
    return TextRange(keyword, range.end());
  }

  void statement(const StmtFunctionDef& n) {
    // The tree has one struct for both forms; CPython has two node types, told apart here by the
    // flag.
    open(n.is_async ? "AsyncFunctionDef" : "FunctionDef");
    key("name");
    string(n.name.id.view());
    key("args");
    parameters(n.parameters.get());
    key("body");
    body(n.body);
    decorators(n.decorator_list);
    key("returns");
    optional(n.returns.get());
    key("type_comment");
    out += "null";
    type_params(n.type_params.get());
    close(definition_range(n.decorator_list, n.range));
  }
  void statement(const StmtClassDef& n) {
    open("ClassDef");
    key("name");
    string(n.name.id.view());
    key("bases");
    // `class A:` has no argument list and `class A():` an empty one; both give empty `bases` and
    // `keywords`.
    if (n.arguments)
      exprs(n.arguments->args);
    else
      out += "[]";
    key("keywords");
    if (n.arguments)
      array(n.arguments->keywords, [this](const Keyword& k) { keyword(k); });
    else
      out += "[]";
    key("body");
    body(n.body);
    decorators(n.decorator_list);
    type_params(n.type_params.get());
    close(definition_range(n.decorator_list, n.range));
  }
  void statement(const StmtReturn& n) {
    open("Return");
    key("value");
    optional(n.value.get());
    close(n.range);
  }
  void statement(const StmtDelete& n) {
    open("Delete");
    key("targets");
    exprs(n.targets);
    close(n.range);
  }
  void statement(const StmtTypeAlias& n) {
    open("TypeAlias");
    key("name");
    expr(*n.name);
    if (n.type_params)
      type_params(n.type_params.get());
    else
      out += ",\"type_params\":[]";
    key("value");
    expr(*n.value);
    close(n.range);
  }
  void statement(const StmtAssign& n) {
    open("Assign");
    key("targets");
    // Chained assignment is one statement with several targets: `a = b = c` lists a and b.
    exprs(n.targets);
    key("value");
    expr(*n.value);
    key("type_comment");
    out += "null";
    close(n.range);
  }
  void statement(const StmtAugAssign& n) {
    open("AugAssign");
    key("target");
    expr(*n.target);
    key("op");
    tag(debug_name(n.op));
    key("value");
    expr(*n.value);
    close(n.range);
  }
  void statement(const StmtAnnAssign& n) {
    open("AnnAssign");
    key("target");
    expr(*n.target);
    key("annotation");
    expr(*n.annotation);
    key("value");
    optional(n.value.get());
    key("simple");
    out += n.simple ? '1' : '0';
    close(n.range);
  }
  void statement(const StmtFor& n) {
    open(n.is_async ? "AsyncFor" : "For");
    key("target");
    expr(*n.target);
    key("iter");
    expr(*n.iter);
    key("body");
    body(n.body);
    key("orelse");
    body(n.orelse);
    key("type_comment");
    out += "null";
    close(n.range);
  }
  void statement(const StmtWhile& n) {
    open("While");
    key("test");
    expr(*n.test);
    key("body");
    body(n.body);
    key("orelse");
    body(n.orelse);
    close(n.range);
  }
  // CPython's orelse for the clauses from `i` on: an `else` body, or an If
  // from the `elif` to the end of the statement holding the rest.
  void clauses(const ThinList<ElifElseClause>& list, uint32_t i, TextSize end) {
    // Ends a chain that has no `else`, so `orelse` is an empty list. For `if a … elif b … else …`,
    // index 0 writes an If for b, and its `orelse` comes from index 1, the `else` body.
    if (i == list.size()) {
      out += "[]";
      return;
    }
    const ElifElseClause& clause = list[i];
    if (!clause.test) {
      // `body` writes its own brackets, hence the return before the one below. Nothing after this
      // clause is visited, so an `else` has to be the last in the list.
      body(clause.body);
      return;
    }
    out += '[';
    open("If");
    key("test");
    expr(*clause.test);
    key("body");
    body(clause.body);
    key("orelse");
    clauses(list, i + 1, end);
    // The nested If runs to the end of the whole statement, not of its own clause, because it
    // contains the clauses that follow.
    close(TextRange(clause.range.start(), end));
    out += ']';
  }
  void statement(const StmtIf& n) {
    open("If");
    key("test");
    expr(*n.test);
    key("body");
    body(n.body);
    key("orelse");
    clauses(n.elif_else_clauses, 0, n.range.end());
    close(n.range);
  }
  void statement(const StmtWith& n) {
    open(n.is_async ? "AsyncWith" : "With");
    key("items");
    array(n.items, [this](const WithItem& item) {
      open("withitem");
      key("context_expr");
      expr(item.context_expr);
      key("optional_vars");
      optional(item.optional_vars.get());
      // A withitem has no position in CPython's ast, so no `close`; the same holds for match_case.
      out += '}';
    });
    key("body");
    body(n.body);
    key("type_comment");
    out += "null";
    close(n.range);
  }
  void statement(const StmtMatch& n) {
    open("Match");
    key("subject");
    expr(*n.subject);
    key("cases");
    array(n.cases, [this](const MatchCase& c) {
      open("match_case");
      key("pattern");
      pattern(c.pattern);
      key("guard");
      optional(c.guard.get());
      key("body");
      body(c.body);
      out += '}';
    });
    close(n.range);
  }
  void statement(const StmtRaise& n) {
    open("Raise");
    key("exc");
    optional(n.exc.get());
    key("cause");
    optional(n.cause.get());
    close(n.range);
  }
  void statement(const StmtTry& n) {
    open(n.is_star ? "TryStar" : "Try");
    key("body");
    body(n.body);
    key("handlers");
    array(n.handlers, [this](const ExceptHandler& h) {
      open("ExceptHandler");
      key("type");
      // Null for a bare `except:`.
      optional(h.type.get());
      key("name");
      name_or_null(h.name);
      key("body");
      body(h.body);
      close(h.range);
    });
    key("orelse");
    body(n.orelse);
    key("finalbody");
    body(n.finalbody);
    close(n.range);
  }
  void statement(const StmtAssert& n) {
    open("Assert");
    key("test");
    expr(*n.test);
    key("msg");
    optional(n.msg.get());
    close(n.range);
  }
  void aliases(const ThinList<Alias>& names) {
    key("names");
    array(names, [this](const Alias& a) {
      open("alias");
      key("name");
      string(a.name.id.view());
      key("asname");
      name_or_null(a.asname);
      close(a.range);
    });
  }
  void statement(const StmtImport& n) {
    open("Import");
    aliases(n.names);
    close(n.range);
  }
  void statement(const StmtImportFrom& n) {
    open("ImportFrom");
    key("module");
    // Null for `from . import x`, where only `level`, here 1, tells where to import from.
    name_or_null(n.module);
    aliases(n.names);
    key("level");
    out += std::to_string(n.level);
    close(n.range);
  }
  void names(const char* type, TextRange range, const ThinList<Identifier>& list) {
    open(type);
    key("names");
    // Plain strings, as in CPython, not Name nodes with a context and a position.
    array(list, [this](const Identifier& name) { string(name.id.view()); });
    close(range);
  }
  void statement(const StmtGlobal& n) { names("Global", n.range, n.names); }
  void statement(const StmtNonlocal& n) { names("Nonlocal", n.range, n.names); }
  void statement(const StmtExpr& n) {
    open("Expr");
    key("value");
    expr(*n.value);
    close(n.range);
  }
  void leaf(const char* type, TextRange range) {
    open(type);
    close(range);
  }
  void statement(const StmtPass& n) { leaf("Pass", n.range); }
  void statement(const StmtBreak& n) { leaf("Break", n.range); }
  void statement(const StmtContinue& n) { leaf("Continue", n.range); }
  void statement(const StmtIpyEscapeCommand& n) { leaf("IpyEscapeCommand", n.range); }

  // ------------------------------------------------------------ patterns

  void patterns(const ThinList<Pattern>& list) {
    array(list, [this](const Pattern& p) { pattern(p); });
  }
  void pattern(const Pattern& p) {
    // Dispatches on the node type as `expr` and `stmt` do, through a separate overload set named
    // `pattern_record`.
    p.visit([this](const auto& node) { pattern_record(node); });
  }
  void pattern_record(const PatternMatchValue& n) {
    open("MatchValue");
    key("value");
    expr(*n.value);
    close(n.range);
  }
  void pattern_record(const PatternMatchSingleton& n) {
    open("MatchSingleton");
    key("value");
    // The value is the bare JSON literal, not a Constant node as in MatchValue.
    out += n.value == Singleton::None ? "null" : n.value == Singleton::True ? "true" : "false";
    close(n.range);
  }
  void pattern_record(const PatternMatchSequence& n) {
    open("MatchSequence");
    key("patterns");
    patterns(n.patterns);
    close(n.range);
  }
  void pattern_record(const PatternMatchMapping& n) {
    open("MatchMapping");
    key("keys");
    // Keys and patterns are parallel lists; a `**rest` capture is kept out of both and goes into
    // `rest`.
    exprs(n.keys);
    key("patterns");
    patterns(n.patterns);
    key("rest");
    name_or_null(n.rest);
    close(n.range);
  }
  void pattern_record(const PatternMatchClass& n) {
    open("MatchClass");
    key("cls");
    expr(*n.cls);
    key("patterns");
    patterns(n.arguments.patterns);
    key("kwd_attrs");
    // One list of keyword patterns is walked twice to fill two parallel fields: `Point(x=0)` gives
    // "x" in `kwd_attrs` and the pattern for 0 in `kwd_patterns`.
    array(n.arguments.keywords, [this](const PatternKeyword& k) { string(k.attr.id.view()); });
    key("kwd_patterns");
    array(n.arguments.keywords, [this](const PatternKeyword& k) { pattern(k.pattern); });
    close(n.range);
  }
  void pattern_record(const PatternMatchStar& n) {
    open("MatchStar");
    key("name");
    name_or_null(n.name);
    close(n.range);
  }
  void pattern_record(const PatternMatchAs& n) {
    open("MatchAs");
    key("pattern");
    // A bare capture has a name but no pattern, so null is an ordinary value here.
    if (n.pattern)
      pattern(*n.pattern);
    else
      out += "null";
    key("name");
    name_or_null(n.name);
    close(n.range);
  }
  void pattern_record(const PatternMatchOr& n) {
    open("MatchOr");
    key("patterns");
    patterns(n.patterns);
    close(n.range);
  }

  std::string_view source_;
  // A reference, so the caller's tokens must outlive the writer.
  const PyTokens& tokens_;
  LineTable lines_;
};

}  // namespace

// Converts by Horner's rule on base 10**9 limbs: for each digit the whole number is multiplied by
// the base and the digit added. "0x1F" goes 0, 1, 1 * 16 + 15 = 31. Each digit passes over all
// limbs, so the time grows with the square of the length. Digits are not checked against the base;
// the text must be a valid literal.
std::string integer_literal_decimal(std::string_view text) {
  unsigned base = 10;
  if (text.size() > 1 && text[0] == '0') {
    // Setting bit 0x20 turns `X`, `O` and `B` into lower case. A digit is unchanged by it, so "00"
    // stays in base 10.
    const char letter = static_cast<char>(text[1] | 0x20);
    if (letter == 'x' || letter == 'o' || letter == 'b') {
      base = letter == 'x' ? 16 : letter == 'o' ? 8 : 2;
      text.remove_prefix(2);
    }
  }
  // Little-endian limbs of 10**9.
  constexpr uint32_t kLimb = 1000000000;
  // Starts with one zero limb, so `back()` below has an element and zero comes out as "0".
  std::vector<uint32_t> limbs{0};
  for (const char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
      digit = static_cast<unsigned>((c | 0x20) - 'a' + 10);
    else
      continue;  // underscores
    uint64_t carry = digit;
    for (uint32_t& limb : limbs) {
      // Needs 64 bits: at most 999999999 * 16 + 15 = 15999999999. The carry is then at most 15, so
      // one new limb after the loop is enough.
      const uint64_t value = uint64_t{limb} * base + carry;
      limb = static_cast<uint32_t>(value % kLimb);
      carry = value / kLimb;
    }
    // Appending only a nonzero carry keeps the top limb nonzero for any value but zero, so the
    // result has no leading zeros.
    if (carry != 0) limbs.push_back(static_cast<uint32_t>(carry));
  }
  // The most significant limb is printed without padding.
  std::string out = std::to_string(limbs.back());
  // Runs from the second-highest limb down to index 0; the test happens before the decrement takes
  // effect, so the unsigned index does not wrap inside the body.
  for (size_t i = limbs.size() - 1; i-- > 0;) {
    char buffer[16];
    // Lower limbs need all nine digits: {5, 1} is 1000000005, and without the padding it would
    // read "15".
    std::snprintf(buffer, sizeof buffer, "%09u", limbs[i]);
    out += buffer;
  }
  return out;
}

// `source` and `tokens` must belong to the text `module` was parsed from: positions are looked up
// in the one and definition keywords in the other.
std::string module_json(const ModModule& module, std::string_view source, const PyTokens& tokens) {
  Writer writer(source, tokens);
  writer.module(module);
  // `out` is a member, not a local variable, so without the explicit move the whole text would be
  // copied.
  return std::move(writer.out);
}

}  // namespace vesk::tools
