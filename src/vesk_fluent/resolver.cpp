// Formatting a pattern: Fluent 1.0 semantics of text, literals, references,
// calls and select expressions, collecting errors instead of failing.
//
// Recursion follows the pattern's expressions and the messages and terms it
// references; the parser's nesting limit bounds the first, and the
// placeable budget (each reference sits in a placeable) the second.
#include <algorithm>
#include <cstdlib>

#include "vesk_fluent/bundle.h"
#include "vesk_fluent/string_escapes.h"
#include "vesk_unicode/utf8_encode.h"

namespace vesk::fluent {
namespace {

// Turns a parsed pattern into a string, appending text elements directly and evaluating each
// placeable to a value that is then written out. One resolver serves a whole formatting call, so
// the placeable count, the stack of active patterns and the error list are shared by every
// message, term and select variant it enters. A failed lookup reports an error and gives a
// fallback value, and formatting goes on. Running out of the placeable budget sets a flag that
// makes the enclosing patterns stop too, keeping the output written so far.
constexpr std::string_view kFirstStrongIsolate = "\u2068";
constexpr std::string_view kPopDirectionalIsolate = "\u2069";

// The value of a string literal's raw text: escapes decoded, a code point
// that is no character (a surrogate) as U+FFFD.
std::string decode_string_literal(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    // A backslash that is the last byte has nothing to escape and is copied as it is.
    if (raw[i] != '\\' || i + 1 >= raw.size()) {
      out += raw[i];
      continue;
    }
    if (const std::optional<UnicodeEscape> escape = unicode_escape_at(raw, i)) {
      char32_t code_point = escape->value;
      if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF) code_point = 0xFFFD;
      append_utf8(code_point, out);
      // The loop adds the last step itself, so `i` stops on the final character of the escape.
      i += escape->length - 1;
      continue;
    }
    out += raw[++i];  // \\ or \"
  }
  return out;
}

// Keeps the count of fraction digits beside the value, since the double loses trailing zeros:
// "1.50" gives 1.5 and 4 - 1 - 1 = 2 digits. The copy into a string supplies the terminating null
// that strtod needs.
FluentNumber number_literal(std::string_view text) {
  const size_t dot = text.find('.');
  return {std::strtod(std::string(text).c_str(), nullptr),
          static_cast<uint32_t>(dot == std::string_view::npos ? 0 : text.size() - dot - 1)};
}

class Resolver {
 public:
  Resolver(const FluentBundle& bundle, const FluentArgs& args, std::vector<FormatError>& errors)
      : bundle_(bundle), args_(&args), errors_(errors) {}

  void pattern(const Pattern& p, std::string& out) {
    if (exhausted_) return;
    // Patterns are compared by address, so only re-entering the very same pattern counts as a
    // cycle; using one term twice in a row is fine because it has left the stack by then.
    if (std::find(active_.begin(), active_.end(), &p) != active_.end()) {
      report("Cyclic reference");
      out += "{???}";
      return;
    }
    active_.push_back(&p);
    // Pops the pattern on every way out, including the breaks below; a stale entry would make a
    // later reference to it look cyclic.
    struct Leave {
      std::vector<const Pattern*>& active;
      ~Leave() { active.pop_back(); }
    } leave{active_};
    // A pattern that is a single placeable gets no marks, as there is no surrounding text to
    // isolate it from.
    const bool isolate = bundle_.use_isolating() && p.elements.size() > 1;
    for (const PatternElement& element : p.elements) {
      if (const auto* text = std::get_if<TextElement>(&element.value)) {
        append_element_text(text->value.text(), out);
        continue;
      }
      // The count is never reset on entering a nested pattern, which bounds the total work even
      // when messages refer to others many times over.
      if (++placeables_ > kMaxPlaceables) {
        report("Too many placeables expanded in one pattern (at most 100)");
        exhausted_ = true;
        break;
      }
      FluentValue value = expression(*std::get<Placeable>(element.value).expression);
      // A value computed while the budget ran out is incomplete, so it is dropped before any mark
      // is written.
      if (exhausted_) break;
      const bool marks = isolate && !(std::holds_alternative<FluentNone>(value) && !std::get<FluentNone>(value).isolate);
      if (marks) out.append(kFirstStrongIsolate);
      write(value, out);
      if (marks) out.append(kPopDirectionalIsolate);
    }
  }

  // Appends a text element's text; a line break written CR LF reads as LF.
  static void append_element_text(std::string_view value, std::string& out) {
    if (value.ends_with("\r\n")) {
      out.append(value.substr(0, value.size() - 2)).push_back('\n');
    } else {
      out.append(value);
    }
  }

  // Appends the text of a pattern of text elements only.
  static void append_text(const Pattern& p, std::string& out) {
    for (const PatternElement& element : p.elements) append_element_text(std::get<TextElement>(element.value).value.text(), out);
  }

 private:
  void report(std::string description) { errors_.push_back(FormatError{std::move(description)}); }

  // A fallback value writes its stored text; an alternative not listed here appends nothing.
  static void write(const FluentValue& value, std::string& out) {
    if (const auto* text = std::get_if<std::string>(&value)) {
      out += *text;
    } else if (const auto* number = std::get_if<FluentNumber>(&value)) {
      out += number_text(number->value);
    } else if (const auto* none = std::get_if<FluentNone>(&value)) {
      out += none->text;
    }
  }

  // The result is a string even if the pattern holds one number, so a selector that comes from a
  // message or term pattern is compared as text and can't match a number key.
  FluentValue pattern_value(const Pattern& p) {
    std::string out;
    pattern(p, out);
    return out;
  }

  FluentValue expression(const Expression& e) {
    if (const auto* inline_expression = std::get_if<InlineExpression>(&e.value)) return inline_value(*inline_expression);
    const auto& select = std::get<SelectExpression>(e.value);
    const FluentValue selector = inline_value(select.selector);
    if (exhausted_) return FluentNone{};
    const Variant* chosen = nullptr;
    const Variant* fallback = nullptr;
    // The loop runs to the end because the default may stand anywhere. The first matching variant
    // wins, and the default is used only when none matches.
    for (const Variant& variant : select.variants) {
      if (variant.is_default) fallback = &variant;
      if (chosen == nullptr && matches(selector, variant)) chosen = &variant;
    }
    if (chosen == nullptr) chosen = fallback;
    if (chosen == nullptr) return FluentNone{"{???}"};
    return pattern_value(chosen->value);
  }

  bool matches(const FluentValue& selector, const Variant& variant) {
    if (const auto* id = std::get_if<Identifier>(&variant.key)) {
      if (const auto* text = std::get_if<std::string>(&selector)) return *text == id->name.text();
      if (const auto* number = std::get_if<FluentNumber>(&selector)) {
        // A number meets an identifier key through its plural category, so a selector of 1 can
        // match a key named "one" where the bundle's rules give that category. Fallback values
        // match no key and so lead to the default variant.
        return bundle_.plural_category(*number) == id->name.text();
      }
      return false;
    }
    const auto* number = std::get_if<FluentNumber>(&selector);
    // Only the values are compared, not the fraction digits: a selector of 1 matches both [1] and
    // [1.0].
    return number != nullptr && number->value == number_literal(std::get<NumberLiteral>(variant.key).value.text()).value;
  }

  FluentValue inline_value(const InlineExpression& e) {
    return std::visit([&](const auto& x) -> FluentValue { return value_of(x); }, e.value);
  }

  FluentValue value_of(const StringLiteral& x) { return decode_string_literal(x.value.text()); }
  FluentValue value_of(const NumberLiteral& x) { return number_literal(x.value.text()); }
  FluentValue value_of(const Placeable& x) { return expression(*x.expression); }

  FluentValue value_of(const VariableReference& x) {
    std::string_view name = x.id.name.text();
    if (const FluentValue* value = args_->find(name)) return *value;
    std::string shown = "{$" + std::string(name) + "}";
    // Inside a term, a parameter the reference did not pass is no error.
    if (!in_term_) report("Unknown variable: $" + std::string(name));
    return FluentNone{std::move(shown)};
  }

  FluentValue value_of(const MessageReference& x) {
    std::string_view id = x.id.name.text();
    const Message* message = bundle_.message(id);
    std::string shown(id);
    if (x.attribute) shown.append(".").append(x.attribute->name.text());
    if (message == nullptr) {
      report("Unknown message: " + std::string(id));
      return FluentNone{"{" + shown + "}"};
    }
    if (x.attribute) {
      for (const Attribute& attribute : message->attributes) {
        if (attribute.id.name.text() == x.attribute->name.text()) return pattern_value(attribute.value);
      }
      report("Unknown attribute: " + shown);
      return FluentNone{"{" + shown + "}"};
    }
    if (!message->value) {
      report("No value: " + shown);
      return FluentNone{"{" + shown + "}"};
    }
    // The referenced message is formatted with the current arguments, so one reached from inside a
    // term sees that term's parameters.
    return pattern_value(*message->value);
  }

  FluentValue value_of(const TermReference& x) {
    std::string_view id = x.id.name.text();
    std::string shown = "-" + std::string(id);
    if (x.attribute) shown.append(".").append(x.attribute->name.text());
    const Term* term = bundle_.term(id);
    if (term == nullptr) {
      report("Unknown term: -" + std::string(id));
      return FluentNone{"{" + shown + "}"};
    }
    const Pattern* chosen = &term->value;
    if (x.attribute) {
      chosen = nullptr;
      for (const Attribute& attribute : term->attributes) {
        // There is no early exit, so with repeated names the last attribute is taken, whereas a
        // message reference returns at the first.
        if (attribute.id.name.text() == x.attribute->name.text()) chosen = &attribute.value;
      }
      if (chosen == nullptr) {
        report("Unknown attribute: " + shown);
        return FluentNone{"{" + shown + "}"};
      }
    }
    // A term sees only the named arguments of its reference.
    FluentArgs params;
    if (x.arguments) {
      for (const NamedArgument& named : x.arguments->named) {
        // Argument values are resolved while `args_` still points to the caller's arguments;
        // switching first would look up their variables among the term's own parameters.
        params.set(std::string(named.name.name.text()), inline_value(named.value));
      }
    }
    // `params` is a local, so the old pointer must be back in place before this call returns.
    // Saving both values lets terms nest, each restoring the scope of the one that referred to it.
    const FluentArgs* saved_args = std::exchange(args_, &params);
    const bool saved_in_term = std::exchange(in_term_, true);
    FluentValue result = pattern_value(*chosen);
    args_ = saved_args;
    in_term_ = saved_in_term;
    return result;
  }

  FluentValue value_of(const FunctionReference& x) {
    std::string name(x.id.name.text());
    const FluentFunction* function = bundle_.function(name);
    if (function == nullptr) {
      report("Unknown function: " + name + "()");
      return FluentNone{"{" + name + "()}"};
    }
    std::vector<FluentValue> positional;
    positional.reserve(x.arguments.positional.size());
    for (const InlineExpression& argument : x.arguments.positional) positional.push_back(inline_value(argument));
    std::vector<NamedValue> named;
    named.reserve(x.arguments.named.size());
    for (const NamedArgument& argument : x.arguments.named) {
      named.push_back(NamedValue{std::string(argument.name.name.text()), inline_value(argument.value)});
    }
    if (exhausted_) return FluentNone{};
    FluentValue result = (*function)(positional, named);
    if (std::holds_alternative<FluentError>(result)) {
      report("Function refused its arguments: " + name + "()");
      // The false flag keeps isolation marks off this fallback, which also has no braces: a
      // refused call to NAME shows as NAME().
      return FluentNone{name + "()", false};
    }
    return result;
  }

  const FluentBundle& bundle_;
  const FluentArgs* args_;
  std::vector<FormatError>& errors_;
  // Holds addresses, so the patterns must stay in place while formatting runs.
  std::vector<const Pattern*> active_;  // patterns being formatted, for cycles
  size_t placeables_ = 0;
  bool exhausted_ = false;  // the placeable budget ran out: stop everything
  bool in_term_ = false;
};

}  // namespace

std::string FluentBundle::format_pattern(const Pattern& pattern, const FluentArgs& args,
                                         std::vector<FormatError>& errors) const {
  std::string out;
  // An empty pattern also passes this test and gives an empty string.
  const bool text_only = std::all_of(pattern.elements.begin(), pattern.elements.end(), [](const PatternElement& e) {
    return std::holds_alternative<TextElement>(e.value);
  });
  if (text_only) {  // nothing to resolve: no resolver state needed
    Resolver::append_text(pattern, out);
    return out;
  }
  Resolver(*this, args, errors).pattern(pattern, out);
  return out;
}

}  // namespace vesk::fluent
