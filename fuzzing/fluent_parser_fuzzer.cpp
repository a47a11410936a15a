// Fuzz target of the Fluent parser.
//
// Input layout: one byte picks the nesting limit (1 to 24), the rest is the
// source, parsed as a slice that starts a few bytes into its buffer so that
// every offset is absolute. Any source parses: every slice of the tree is the
// source's bytes at its range, every error lies inside the source on
// character boundaries, in order, one per Junk entry, and a copy of the tree
// equals it. The source then goes through the compiler's intake: its error
// lies inside the source, and on success every placeable's span, the
// location helpers and the compiled-text bidi check work on every pattern.
// A source that EntryReuse takes (twice, the second time from the trees of
// the first) parses without errors, and the bundle of its entries formats
// every message as the bundle of the plain parse does.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz_input.h"
#include "tolvo_i18n/compiler/catalog_intake.h"
#include "tolvo_i18n/compiler/source_spans.h"
#include "vesk_fluent/bundle.h"
#include "vesk_fluent/entry_reuse.h"
#include "vesk_fluent/parser.h"
#include "vesk_source_file/char_boundary.h"

namespace {

namespace fl = vesk::fluent;
using vesk::fuzzing::require;

constexpr std::string_view kPrefix = "prefix\n";

class SliceCheck {
 public:
  explicit SliceCheck(const fl::SharedSourceSlice& source) : source_(source), whole_(*source.buffer()) {}

  void slice(const fl::SharedSourceSlice& s) const {
    require(s.buffer() == source_.buffer());
    require(s.start() >= source_.start() && s.end() <= source_.end());
    require(s.text() == whole_.substr(s.start(), s.end() - s.start()));
  }

  void pattern(const fl::Pattern& p) const {
    for (const fl::PatternElement& element : p.elements) {
      if (const auto* text = std::get_if<fl::TextElement>(&element.value)) {
        slice(text->value);
        require(!text->value.empty());
      } else {
        expression(*std::get<fl::Placeable>(element.value).expression);
      }
    }
  }

  void expression(const fl::Expression& e) const {
    if (const auto* select = std::get_if<fl::SelectExpression>(&e.value)) {
      inline_expression(select->selector);
      size_t defaults = 0;
      for (const fl::Variant& v : select->variants) {
        defaults += v.is_default;
        if (const auto* id = std::get_if<fl::Identifier>(&v.key)) {
          slice(id->name);
        } else {
          slice(std::get<fl::NumberLiteral>(v.key).value);
        }
        pattern(v.value);
      }
      require(defaults == 1);
    } else {
      inline_expression(std::get<fl::InlineExpression>(e.value));
    }
  }

  void arguments(const fl::CallArguments& args) const {
    require(args.end > source_.start() && args.end <= source_.end() && whole_[args.end - 1] == ')');
    for (const auto& a : args.positional) inline_expression(a);
    for (const auto& n : args.named) {
      slice(n.name.name);
      inline_expression(n.value);
    }
  }

  void inline_expression(const fl::InlineExpression& e) const {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, fl::StringLiteral> || std::is_same_v<T, fl::NumberLiteral>) {
            slice(x.value);
          } else if constexpr (std::is_same_v<T, fl::FunctionReference>) {
            slice(x.id.name);
            arguments(x.arguments);
          } else if constexpr (std::is_same_v<T, fl::MessageReference>) {
            slice(x.id.name);
            if (x.attribute) slice(x.attribute->name);
          } else if constexpr (std::is_same_v<T, fl::TermReference>) {
            slice(x.id.name);
            if (x.attribute) slice(x.attribute->name);
            if (x.arguments) arguments(*x.arguments);
          } else if constexpr (std::is_same_v<T, fl::VariableReference>) {
            slice(x.id.name);
          } else {
            expression(*x.expression);
          }
        },
        e.value);
  }

  void comment(const fl::Comment& c) const {
    for (const auto& line : c.content) slice(line);
  }

  void attributes(const fl::List<fl::Attribute>& attrs) const {
    for (const auto& a : attrs) {
      slice(a.id.name);
      pattern(a.value);
    }
  }

 private:
  const fl::SharedSourceSlice& source_;
  std::string_view whole_;
};

// Every placeable expression of an intake result has a span inside the
// source, and the helpers that locate errors accept every pattern.
class SpanCheck {
 public:
  explicit SpanCheck(const tolvo::i18n::CatalogSpec& catalog) : catalog_(catalog) {}

  void entry(const std::string& id, const fl::Pattern* value, const fl::List<fl::Attribute>& attributes) const {
    if (value != nullptr) pattern(*value, id);
    for (const fl::Attribute& attribute : attributes) pattern(attribute.value, id);
    const auto located = tolvo::i18n::locate_message_definition("I18N_X", "m", catalog_, id);
    require(located.start && *located.end <= catalog_.source.size());
  }

 private:
  void pattern(const fl::Pattern& p, const std::string& id) const {
    (void)tolvo::i18n::check_compiled_text_bidi(p, catalog_, id);
    for (const fl::PatternElement& element : p.elements) {
      if (const auto* placeable = std::get_if<fl::Placeable>(&element.value)) expression(*placeable->expression, id);
    }
  }

  void expression(const fl::Expression& e, const std::string& id) const {
    const auto span = tolvo::i18n::expression_span(e, catalog_.source);
    if (span) {
      require(span->start <= span->end && span->end <= catalog_.source.size());
      require(tolvo::i18n::line_column(catalog_.source, span->start).line >= 1);
    }
    if (const auto* select = std::get_if<fl::SelectExpression>(&e.value)) {
      for (const fl::Variant& variant : select->variants) pattern(variant.value, id);
    } else if (const auto* placeable = std::get_if<fl::Placeable>(&std::get<fl::InlineExpression>(e.value).value)) {
      expression(*placeable->expression, id);
    }
  }

  const tolvo::i18n::CatalogSpec& catalog_;
};

// The value and attributes of message `id` of `bundle`, formatted, each
// followed by its errors.
std::vector<std::string> formatted_message(const fl::FluentBundle& bundle, std::string_view id) {
  std::vector<std::string> out;
  const fl::Message* message = bundle.message(id);
  require(message != nullptr);
  const fl::FluentArgs args;
  auto format = [&](const fl::Pattern& pattern) {
    std::vector<fl::FormatError> errors;
    out.push_back(bundle.format_pattern(pattern, args, errors));
    for (const fl::FormatError& error : errors) out.push_back(error.description);
  };
  if (message->value) format(*message->value);
  for (const fl::Attribute& attribute : message->attributes) {
    out.emplace_back(attribute.id.name.text());
    format(attribute.value);
  }
  return out;
}

void check_entry_reuse(const fl::SharedSourceSlice& source, const fl::ParseResult& plain, uint32_t limit) {
  fl::EntryReuse reuse;
  for (int round = 0; round < 2; ++round) {
    const auto pieces = reuse.parse(source, limit);
    if (!pieces) {
      require(round == 0);
      return;
    }
    require(plain.errors.empty());
    fl::FluentBundle whole("en");
    fl::FluentBundle cut("en");
    require(whole.add_resource(plain) == cut.add_entries(pieces->entries, pieces->storages));
    for (const fl::Entry& entry : plain.resource.entries) {
      if (const auto* message = std::get_if<fl::Message>(&entry.value)) {
        const std::string_view id = message->id.name.text();
        require(formatted_message(whole, id) == formatted_message(cut, id));
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint32_t limit = 1 + data[0] % 24;
  const std::string_view text = vesk::fuzzing::as_text(data + 1, size - 1);
  if (!vesk::is_valid_utf8(text)) return 0;

  std::string buffer(kPrefix);
  buffer += text;
  const fl::SharedSourceSlice whole = fl::source_slice_from_str(std::move(buffer));
  const fl::SharedSourceSlice source = whole.sub(kPrefix.size(), whole.end());
  const fl::ParseResult result = fl::parse_resource(source, limit);

  const SliceCheck check(source);
  const std::string_view all = *whole.buffer();
  size_t junk = 0;
  uint64_t previous_junk_end = source.start();
  for (const fl::Entry& entry : result.resource.entries) {
    if (const auto* m = std::get_if<fl::Message>(&entry.value)) {
      check.slice(m->id.name);
      require(m->value || !m->attributes.empty());
      if (m->value) check.pattern(*m->value);
      check.attributes(m->attributes);
      if (m->comment) check.comment(*m->comment);
    } else if (const auto* t = std::get_if<fl::Term>(&entry.value)) {
      check.slice(t->id.name);
      check.pattern(t->value);
      check.attributes(t->attributes);
      if (t->comment) check.comment(*t->comment);
    } else if (const auto* c = std::get_if<fl::CommentEntry>(&entry.value)) {
      check.comment(c->comment);
    } else {
      const fl::SharedSourceSlice& content = std::get<fl::Junk>(entry.value).content;
      check.slice(content);
      require(!content.empty() && content.start() >= previous_junk_end);
      previous_junk_end = content.end();
      ++junk;
    }
  }

  require(result.errors.size() == junk);
  uint64_t previous = source.start();
  for (const fl::ParseError& error : result.errors) {
    require(error.start >= previous && error.start <= error.end && error.end <= source.end());
    require(vesk::is_char_boundary(all, error.start) && vesk::is_char_boundary(all, error.end));
    // An error is a point or one character, but a callee the grammar does
    // not allow, which covers the whole name.
    if (error.kind == fl::ParseErrorKind::kCalleeNotAllowed && error.end - error.start > 4) {
      for (uint64_t at = error.start; at < error.end; ++at) require(all[at] != '(' && all[at] != '\n');
    } else {
      require(error.end - error.start <= 4);
    }
    require((error.start == error.end) == (error.start == source.end()));
    require(!error.text().empty());
    previous = error.start;
  }

  const fl::Resource copy = result.resource;
  require(copy == result.resource);
  check_entry_reuse(source, result, limit);

  tolvo::i18n::CatalogSpec catalog;
  catalog.path = "fuzz.ftl";
  catalog.source = std::string(text);
  auto intake = tolvo::i18n::intake_authored_catalog(catalog);
  if (!intake) {
    const auto& error = intake.error();
    require(!error.start || (*error.start <= *error.end && *error.end <= text.size()));
    return 0;
  }
  catalog.message_id_ranges = tolvo::i18n::build_message_id_ranges(*intake);
  const SpanCheck spans(catalog);
  for (const auto& [id, message] : intake->messages)
    spans.entry(std::string(id), message->value ? &*message->value : nullptr, message->attributes);
  for (const auto& [id, term] : intake->terms) spans.entry("-" + std::string(id), &term->value, term->attributes);
  return 0;
}
