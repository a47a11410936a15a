// Link units from the cache, and the checks of imported link catalogs.
#include "tolvo_i18n/compiler/link_unit_build.h"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>

#include "tolvo_i18n/compiler/catalog_intake.h"
#include "tolvo_i18n/compiler/source_spans.h"
#include "vesk_support/try.h"

namespace tolvo::i18n {
namespace {

namespace fl = vesk::fluent;

constexpr bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Whether every slice of a message's or term's tree lies on character
// boundaries of `layout`. The walk keeps its own stack.
class RangeWalk {
 public:
  explicit RangeWalk(std::string_view layout) : layout_(layout) {}

  template <class Entry>
  bool entry(const Entry& entry) {
    if (!slice(entry.id.name)) return false;
    if (entry.comment) {
      for (const fl::SharedSourceSlice& line : entry.comment->content)
        if (!slice(line)) return false;
    }
    for (const fl::Attribute& attribute : entry.attributes) {
      if (!slice(attribute.id.name)) return false;
      stack_.emplace_back(&attribute.value);
    }
    if constexpr (std::is_same_v<Entry, fl::Message>) {
      if (entry.value) stack_.emplace_back(&*entry.value);
    } else {
      stack_.emplace_back(&entry.value);
    }
    return drain();
  }

 private:
  using Item = std::variant<const fl::Pattern*, const fl::InlineExpression*>;

  bool on_boundary(uint64_t offset) const {
    return offset == layout_.size() || (offset < layout_.size() && !is_continuation(layout_[offset]));
  }
  bool slice(const fl::SharedSourceSlice& s) const {
    return s.end() <= layout_.size() && on_boundary(s.start()) && on_boundary(s.end());
  }
  bool identifier(const std::optional<fl::Identifier>& id) const { return !id || slice(id->name); }

  void push_expression(const fl::Expression& expression) {
    if (const auto* inline_expression = std::get_if<fl::InlineExpression>(&expression.value)) {
      stack_.emplace_back(inline_expression);
      return;
    }
    const auto& select = std::get<fl::SelectExpression>(expression.value);
    stack_.emplace_back(&select.selector);
    for (const fl::Variant& variant : select.variants) {
      const fl::SharedSourceSlice& key = std::holds_alternative<fl::Identifier>(variant.key)
                                             ? std::get<fl::Identifier>(variant.key).name
                                             : std::get<fl::NumberLiteral>(variant.key).value;
      keys_.push_back(&key);
      stack_.emplace_back(&variant.value);
    }
  }

  bool arguments(const fl::CallArguments& call) {
    for (const fl::InlineExpression& argument : call.positional) stack_.emplace_back(&argument);
    for (const fl::NamedArgument& argument : call.named) {
      if (!slice(argument.name.name)) return false;
      stack_.emplace_back(&argument.value);
    }
    return true;
  }

  bool inline_(const fl::InlineExpression& node) {
    if (const auto* literal = std::get_if<fl::StringLiteral>(&node.value)) return slice(literal->value);
    if (const auto* number = std::get_if<fl::NumberLiteral>(&node.value)) return slice(number->value);
    if (const auto* variable = std::get_if<fl::VariableReference>(&node.value)) return slice(variable->id.name);
    if (const auto* message = std::get_if<fl::MessageReference>(&node.value))
      return slice(message->id.name) && identifier(message->attribute);
    if (const auto* function = std::get_if<fl::FunctionReference>(&node.value))
      return slice(function->id.name) && arguments(function->arguments);
    if (const auto* term = std::get_if<fl::TermReference>(&node.value)) {
      return slice(term->id.name) && identifier(term->attribute) && (!term->arguments || arguments(*term->arguments));
    }
    push_expression(*std::get<fl::Placeable>(node.value).expression);
    return true;
  }

  bool drain() {
    while (!stack_.empty() || !keys_.empty()) {
      if (!keys_.empty()) {
        const fl::SharedSourceSlice* key = keys_.back();
        keys_.pop_back();
        if (!slice(*key)) return false;
        continue;
      }
      const Item item = stack_.back();
      stack_.pop_back();
      if (const auto* pattern = std::get_if<const fl::Pattern*>(&item)) {
        for (const fl::PatternElement& element : (*pattern)->elements) {
          if (const auto* text = std::get_if<fl::TextElement>(&element.value)) {
            if (!slice(text->value)) return false;
          } else {
            push_expression(*std::get<fl::Placeable>(element.value).expression);
          }
        }
      } else if (!inline_(*std::get<const fl::InlineExpression*>(item))) {
        return false;
      }
    }
    return true;
  }

  std::string_view layout_;
  std::vector<Item> stack_;
  std::vector<const fl::SharedSourceSlice*> keys_;
};

// The value and then every attribute value of one message or term.
template <class Entry>
std::expected<void, I18nError> check_entry_bidi(const Entry& entry, const CatalogSpec& catalog, std::string_view id) {
  if constexpr (std::is_same_v<Entry, fl::Message>) {
    if (entry.value) TOLVO_TRY_VOID(check_compiled_text_bidi(*entry.value, catalog, id));
  } else {
    TOLVO_TRY_VOID(check_compiled_text_bidi(entry.value, catalog, id));
  }
  for (const fl::Attribute& attribute : entry.attributes) TOLVO_TRY_VOID(check_compiled_text_bidi(attribute.value, catalog, id));
  return {};
}

}  // namespace

void sort_catalogs_by_key(std::vector<CatalogSpec>& catalogs) {
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(catalogs.size());
  for (size_t i = 0; i < catalogs.size(); ++i) keys.emplace_back(catalog_cache_key(catalogs[i]), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<CatalogSpec> sorted;
  sorted.reserve(catalogs.size());
  for (const auto& [key, index] : keys) sorted.push_back(std::move(catalogs[index]));
  catalogs = std::move(sorted);
}

std::expected<std::vector<LinkCatalog>, I18nError> collect_link_unit_catalogs(const CompilerState& state,
                                                                              std::vector<CatalogSpec> catalogs) {
  std::vector<LinkCatalog> linked;
  linked.reserve(catalogs.size());
  for (CatalogSpec& catalog : catalogs) {
    const auto cached = state.catalogs.find(catalog_cache_key(catalog));
    if (cached == state.catalogs.end()) {
      return std::unexpected(I18nError("I18N_LINK_UNIT_CACHE", "checked catalog " + catalog.path + " was not retained"));
    }
    const ParsedCatalog& parsed = *cached->second;
    linked.push_back(LinkCatalog{std::move(catalog.path), std::move(catalog.package), std::move(catalog.locale),
                                 parsed.digest.hex(), diagnostic_layout(catalog.source), catalog.missing_param_type,
                                 parsed});
  }
  return linked;
}

std::string write_link_unit_text(std::vector<PackageSpec> packages, std::vector<LinkCatalog> catalogs) {
  LinkUnit unit;
  unit.schema_version = 1;
  unit.compiler_version = "0.1.0";
  unit.revision = link_unit_revision(packages, catalogs);
  unit.packages = std::move(packages);
  unit.catalogs = std::move(catalogs);
  std::string text;
  write_link_unit_json(unit, text);
  return text;
}

std::expected<void, I18nError> check_link_catalog_ranges(const LinkCatalog& catalog) {
  RangeWalk walk(catalog.diagnostic_layout);
  const auto all = [&](const auto& entries) {
    return std::all_of(entries.begin(), entries.end(), [&](const auto& entry) { return walk.entry(*entry.second); });
  };
  if (all(catalog.parsed.messages) && all(catalog.parsed.terms)) return {};
  return std::unexpected(I18nError("I18N_LINK_UNIT_JSON", "invalid compiled link unit: catalog " + catalog.path +
                                                              " has a source range outside its layout"));
}

std::expected<void, I18nError> check_link_catalog_bidi(const LinkCatalog& catalog) {
  CatalogSpec described;
  described.path = catalog.path;
  described.package = catalog.package;
  described.layer = "compiled-link-unit";
  described.locale = catalog.locale;
  described.source = catalog.diagnostic_layout;
  described.missing_param_type = catalog.missing_param_type;
  described.message_id_ranges = build_message_id_ranges(catalog.parsed);
  for (const auto& [id, message] : catalog.parsed.messages) TOLVO_TRY_VOID(check_entry_bidi(*message, described, id));
  for (const auto& [id, term] : catalog.parsed.terms)
    TOLVO_TRY_VOID(check_entry_bidi(*term, described, "-" + std::string(id)));
  return {};
}

}  // namespace tolvo::i18n
