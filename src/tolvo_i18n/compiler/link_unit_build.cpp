// Link units from the cache, and the checks of imported link catalogs.
#include "tolvo_i18n/compiler/link_unit_build.h"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>

#include "tolvo_i18n/compiler/catalog_intake.h"
#include "tolvo_i18n/compiler/source_spans.h"
#include "tolvo_i18n/compiler/text_checks.h"
#include "vesk_fluent/producible_text.h"
#include "vesk_support/bounded_quote.h"
#include "vesk_support/try.h"

namespace tolvo::i18n {
namespace {

namespace fl = vesk::fluent;

// Makes link units from catalogs held in the compiler state and checks link catalogs that come
// from outside. On the way out, collect_link_unit_catalogs pairs each requested catalog with its
// cached parse, and write_link_unit_text adds the revision and serialises the unit. For imports,
// one check walks every message and term to test the ranges and text forms of its slices, and
// another runs the bidi check over its values. Both report the first failure they meet as an
// I18nError and change nothing in the catalog.
constexpr bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// What a slice of an imported tree holds, for the form its text must have.
enum class SliceRole { kName, kCallee, kNumber, kString, kComment };

std::string_view role_name(SliceRole role) {
  switch (role) {
    case SliceRole::kName: return "name";
    case SliceRole::kCallee: return "function name";
    case SliceRole::kNumber: return "number literal";
    case SliceRole::kString: return "string literal";
    case SliceRole::kComment: return "comment";
  }
  return "text";
}

// Each role has its own test because lowering puts these texts into different places of the
// compiled text, where different characters are allowed.
bool has_form(std::string_view text, SliceRole role) {
  switch (role) {
    case SliceRole::kName: return fl::is_identifier_name(text);
    case SliceRole::kCallee: return fl::is_callee_name(text);
    case SliceRole::kNumber: return fl::is_number_literal_text(text);
    case SliceRole::kString: return fl::is_string_literal_text(text);
    case SliceRole::kComment: return true;  // never written into compiled text
  }
  return false;
}

// The first slice of a message's or term's tree that does not lie on
// character boundaries of `layout`, or whose text has a form the Fluent
// parser never gives for its place (see vesk_fluent/producible_text.h).
// The walk keeps its own stack.
class SliceWalk {
 public:
  // Only a view is kept, so the layout must outlive the walk.
  explicit SliceWalk(std::string_view layout) : layout_(layout) {}

  // Whether every slice of `entry` passes; otherwise the problem is kept.
  template <class Entry>
  bool entry(const Entry& entry) {
    // Clearing both lists lets one walk serve many entries. The failure fields are not reset, so a
    // walk is finished once an entry has returned false.
    stack_.clear();
    keys_.clear();
    // Names and comment lines are tested at once, while patterns are only queued here and visited
    // by drain.
    if (!slice(entry.id.name, SliceRole::kName)) return false;
    if (entry.comment) {
      for (const fl::SharedSourceSlice& line : entry.comment->content)
        if (!slice(line, SliceRole::kComment)) return false;
    }
    for (const fl::Attribute& attribute : entry.attributes) {
      if (!slice(attribute.id.name, SliceRole::kName)) return false;
      stack_.emplace_back(&attribute.value);
    }
    if constexpr (std::is_same_v<Entry, fl::Message>) {
      // A message may have attributes and no value, whereas a term's value is not optional.
      if (entry.value) stack_.emplace_back(&*entry.value);
    } else {
      stack_.emplace_back(&entry.value);
    }
    return drain();
  }

  // The slice that failed: out of its layout, or what it holds and its text.
  bool out_of_range() const { return out_of_range_; }
  std::string_view what() const { return what_; }
  std::string_view text() const { return text_; }

 private:
  using Item = std::variant<const fl::Pattern*, const fl::InlineExpression*>;

  bool on_boundary(uint64_t offset) const {
    // The end of the layout counts as a boundary, since an exclusive end may lie there. In a
    // layout of one U+00E9, offsets 0 and 2 pass and offset 1 fails, because it points at a
    // continuation byte.
    return offset == layout_.size() || (offset < layout_.size() && !is_continuation(layout_[offset]));
  }
  bool in_layout(const fl::SharedSourceSlice& s) const {
    return s.end() <= layout_.size() && on_boundary(s.start()) && on_boundary(s.end());
  }
  bool slice(const fl::SharedSourceSlice& s, SliceRole role) {
    // The range is tested before the text is looked at, and a bad range is reported without
    // quoting any text.
    if (!in_layout(s)) {
      out_of_range_ = true;
      return false;
    }
    if (has_form(s.text(), role)) return true;
    what_ = role_name(role);
    text_ = s.text();
    return false;
  }
  // A reference without an attribute has nothing to test and passes.
  bool identifier(const std::optional<fl::Identifier>& id) { return !id || slice(id->name, SliceRole::kName); }

  // Queues what lies below an expression instead of descending into it, so deeply nested input
  // lengthens a vector rather than the call stack. An inline expression gives one item; a select
  // gives its selector, and a key and a pattern for each variant.
  void push_expression(const fl::Expression& expression) {
    if (const auto* inline_expression = std::get_if<fl::InlineExpression>(&expression.value)) {
      stack_.emplace_back(inline_expression);
      return;
    }
    const auto& select = std::get<fl::SelectExpression>(expression.value);
    stack_.emplace_back(&select.selector);
    for (const fl::Variant& variant : select.variants) {
      if (const auto* name = std::get_if<fl::Identifier>(&variant.key)) {
        // The lists hold pointers into the tree, which must therefore stay unchanged until drain
        // has returned.
        keys_.push_back({&name->name, SliceRole::kName});
      } else {
        keys_.push_back({&std::get<fl::NumberLiteral>(variant.key).value, SliceRole::kNumber});
      }
      stack_.emplace_back(&variant.value);
    }
  }

  // Argument names are tested at once and argument values queued. A false result leaves queued
  // items behind, which does no harm because the whole walk then stops.
  bool arguments(const fl::CallArguments& call) {
    for (const fl::InlineExpression& argument : call.positional) stack_.emplace_back(&argument);
    for (const fl::NamedArgument& argument : call.named) {
      if (!slice(argument.name.name, SliceRole::kName)) return false;
      stack_.emplace_back(&argument.value);
    }
    return true;
  }

  // Tests the slices that a node holds itself and queues its children. The && chains run from left
  // to right, so arguments are looked at only after the name and attribute have passed.
  bool inline_(const fl::InlineExpression& node) {
    if (const auto* literal = std::get_if<fl::StringLiteral>(&node.value))
      return slice(literal->value, SliceRole::kString);
    if (const auto* number = std::get_if<fl::NumberLiteral>(&node.value))
      return slice(number->value, SliceRole::kNumber);
    if (const auto* variable = std::get_if<fl::VariableReference>(&node.value))
      return slice(variable->id.name, SliceRole::kName);
    if (const auto* message = std::get_if<fl::MessageReference>(&node.value))
      return slice(message->id.name, SliceRole::kName) && identifier(message->attribute);
    if (const auto* function = std::get_if<fl::FunctionReference>(&node.value))
      return slice(function->id.name, SliceRole::kCallee) && arguments(function->arguments);
    if (const auto* term = std::get_if<fl::TermReference>(&node.value)) {
      return slice(term->id.name, SliceRole::kName) && identifier(term->attribute) &&
             (!term->arguments || arguments(*term->arguments));
    }
    // Placeable is the one alternative left, a placeable nested directly in another; its content
    // is queued like any other expression.
    push_expression(*std::get<fl::Placeable>(node.value).expression);
    return true;
  }

  // The texts of one pattern, read in order as lowering writes them.
  bool pattern(const fl::Pattern& pattern) {
    // One scan serves the whole pattern, because it is told of texts and placeables in turn and
    // can judge a text by what came before it. Each pattern gets a fresh scan, so nothing carries
    // over from an outer pattern to a variant.
    fl::PatternTextScan scan;
    for (const fl::PatternElement& element : pattern.elements) {
      if (const auto* text = std::get_if<fl::TextElement>(&element.value)) {
        if (!in_layout(text->value)) {
          out_of_range_ = true;
          return false;
        }
        if (!scan.text(text->value.text())) {
          what_ = "text";
          text_ = text->value.text();
          return false;
        }
      } else {
        scan.placeable();
        // The content is queued rather than walked here, so the scan sees only the elements of
        // this pattern and not those of nested ones.
        push_expression(*std::get<fl::Placeable>(element.value).expression);
      }
    }
    return true;
  }

  // Works until both lists are empty, keys first and the newest item first. After a select with
  // variants a and b, the order is key b, key a, pattern b with all it queues, pattern a, then the
  // selector. When several slices are bad, the one met first in this order is reported.
  bool drain() {
    while (!stack_.empty() || !keys_.empty()) {
      if (!keys_.empty()) {
        const auto [key, role] = keys_.back();
        keys_.pop_back();
        if (!slice(*key, role)) return false;
        continue;
      }
      // The item is copied and removed before the visit, since visiting can push onto stack_ and
      // so move its elements.
      const Item item = stack_.back();
      stack_.pop_back();
      if (const auto* pattern_item = std::get_if<const fl::Pattern*>(&item)) {
        if (!pattern(**pattern_item)) return false;
      } else if (!inline_(*std::get<const fl::InlineExpression*>(item))) {
        return false;
      }
    }
    return true;
  }

  std::string_view layout_;
  std::vector<Item> stack_;
  std::vector<std::pair<const fl::SharedSourceSlice*, SliceRole>> keys_;
  bool out_of_range_ = false;
  std::string_view what_;
  std::string_view text_;
};

// The message of a slice check's failure, at most 200 characters: the
// catalog, the entry ("message <id>" or "term -<id>"), and what the slice
// holds with its text in quoted form, cut short when long.
std::string slice_form_message(const LinkCatalog& catalog, std::string_view entry, const SliceWalk& walk) {
  return bounded_message("invalid compiled link unit: catalog " + catalog.path + " " + std::string(entry) + " has a " +
                         std::string(walk.what()) + " the Fluent parser never gives: " + quoted_form(walk.text()));
}

// The value and then every attribute value of one message or term.
template <class Entry>
std::expected<void, I18nError> check_entry_bidi(const Entry& entry, const CatalogSpec& catalog, std::string_view id) {
  // The two entry types differ only in whether the value is optional; the choice is made at
  // compile time because dereferencing would not fit a term's value.
  if constexpr (std::is_same_v<Entry, fl::Message>) {
    if (entry.value) TOLVO_TRY_VOID(check_compiled_text_bidi(*entry.value, catalog, id));
  } else {
    TOLVO_TRY_VOID(check_compiled_text_bidi(entry.value, catalog, id));
  }
  for (const fl::Attribute& attribute : entry.attributes) TOLVO_TRY_VOID(check_compiled_text_bidi(attribute.value, catalog, id));
  return {};
}

}  // namespace

// Computes each cache key once and sorts pairs of key and index, so the comparisons neither
// rebuild keys nor move whole catalogs. Catalogs with equal keys keep their given order. Every
// index occurs once in the pairs, so each catalog is moved from exactly once.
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

// Takes the catalogs by value so that their texts can be moved into the result, which keeps their
// order. Every catalog must already be in the state's cache; one that is absent fails the whole
// call instead of being skipped.
std::expected<std::vector<LinkCatalog>, I18nError> collect_link_unit_catalogs(const CompilerState& state,
                                                                              std::vector<CatalogSpec> catalogs) {
  std::vector<LinkCatalog> linked;
  linked.reserve(catalogs.size());
  for (CatalogSpec& catalog : catalogs) {
    // The key is built before the moves below take the catalog's path, package and locale.
    const auto cached = state.catalogs.find(catalog_cache_key(catalog));
    if (cached == state.catalogs.end()) {
      return std::unexpected(I18nError("I18N_LINK_UNIT_CACHE",
                                       "checked catalog " + vesk::bounded_quote(catalog.path) + " was not retained"));
    }
    const ParsedCatalog& parsed = *cached->second;
    // The source is not moved, so the layout can still be made from it, and only that layout goes
    // into the unit. The parse is copied, as the cache keeps its own.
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
  // The revision must be computed before the two moves below, which take the lists away from the
  // parameters.
  unit.revision = link_unit_revision(packages, catalogs);
  unit.packages = std::move(packages);
  unit.catalogs = std::move(catalogs);
  std::string text;
  write_link_unit_json(unit, text);
  return text;
}

// Runs one walk over all messages and then all terms, stopping at the first entry that fails. The
// slices are measured against the catalog's own layout, the only source text that a link catalog
// carries.
std::expected<void, I18nError> check_link_catalog_slices(const LinkCatalog& catalog) {
  SliceWalk walk(catalog.diagnostic_layout);
  const auto fault = [&](std::string_view entry) -> std::unexpected<I18nError> {
    // The walk's state tells the two failures apart: a bad range has no text to show and names
    // only the catalog, while a bad form also names the entry and the slice.
    if (walk.out_of_range()) {
      return std::unexpected(I18nError("I18N_LINK_UNIT_JSON", "invalid compiled link unit: catalog " +
                                                                  vesk::bounded_quote(catalog.path) +
                                                                  " has a source range outside its layout"));
    }
    return std::unexpected(I18nError("I18N_LINK_UNIT_JSON", slice_form_message(catalog, entry, walk)));
  };
  for (const auto& [id, message] : catalog.parsed.messages) {
    if (!walk.entry(*message)) return fault("message " + std::string(id));
  }
  for (const auto& [id, term] : catalog.parsed.terms) {
    if (!walk.entry(*term)) return fault("term -" + std::string(id));
  }
  return {};
}

std::expected<void, I18nError> check_link_catalog_bidi(const LinkCatalog& catalog) {
  // The bidi check takes a CatalogSpec, so one is filled from the link catalog. The layout serves
  // as its source, with the same byte offsets and line breaks as the original text, and the layer
  // is a fixed label because a link catalog has none.
  CatalogSpec described;
  described.path = catalog.path;
  described.package = catalog.package;
  described.layer = "compiled-link-unit";
  described.locale = catalog.locale;
  described.source = catalog.diagnostic_layout;
  described.missing_param_type = catalog.missing_param_type;
  described.message_id_ranges = build_message_id_ranges(catalog.parsed);
  for (const auto& [id, message] : catalog.parsed.messages) TOLVO_TRY_VOID(check_entry_bidi(*message, described, id));
  // The leading "-" keeps a term's id distinct from that of a message with the same name.
  for (const auto& [id, term] : catalog.parsed.terms)
    TOLVO_TRY_VOID(check_entry_bidi(*term, described, "-" + std::string(id)));
  return {};
}

}  // namespace tolvo::i18n
