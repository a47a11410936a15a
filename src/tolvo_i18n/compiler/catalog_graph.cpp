// The catalog graph and its whole-project checks.
#include "tolvo_i18n/compiler/catalog_graph.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

#include "tolvo_i18n/compiler/fallback_graph.h"
#include "tolvo_i18n/compiler/flat_key_table.h"
#include "tolvo_i18n/compiler/param_declarations.h"
#include "tolvo_i18n/compiler/pattern_facts.h"
#include "tolvo_i18n/compiler/source_spans.h"
#include "vesk_support/bounded_quote.h"
#include "vesk_support/read_ahead.h"
#include "vesk_support/stop.h"

namespace tolvo::i18n {
namespace {

namespace fl = vesk::fluent;

// The winner among `indices` (in list order) whose parse defines `id`.
template <class Indices>
std::optional<size_t> pick_definition(const std::vector<CheckedCatalog>& catalogs, const Indices& indices,
                                      std::string_view id) {
  std::optional<size_t> winner;
  for (const size_t index : indices) {
    if (!catalogs[index].parsed->has_message(id)) continue;
    if (!winner || definition_replaces(catalogs[index].spec, catalogs[*winner].spec)) winner = index;
  }
  return winner;
}

// An error located at the definition of `id` in `catalog`.
I18nError at_definition(I18nError error, const CheckedCatalog& catalog, const fl::Message& message) {
  return attach_location(std::move(error), catalog.spec.path, catalog.spec.source, message.id.name.start(),
                         message.id.name.end());
}

const std::vector<size_t> kNoCatalogs;

// A message id in one group of catalogs (by locale, precedence and layer),
// and the first definition met under it.
struct LayerKey {
  uint32_t group;
  std::string_view id;
  bool operator==(const LayerKey&) const = default;
};
struct LayerKeyHash {
  size_t operator()(const LayerKey& key) const { return mix_hash_word(message_id_hash(key.id) ^ key.group); }
};
struct LayerDefinition {
  size_t catalog;
  const fl::Message* message;
};

}  // namespace

bool definition_replaces(const CatalogSpec& candidate, const CatalogSpec& winner) {
  if (candidate.precedence != winner.precedence) return candidate.precedence > winner.precedence;
  if (candidate.layer != winner.layer) return candidate.layer > winner.layer;
  return candidate.path >= winner.path;
}

std::string output_name(const OutputKey& key) {
  return key.attribute ? key.message_id + "." + *key.attribute : key.message_id;
}

const std::vector<size_t>& CatalogGraph::catalogs_of(std::string_view package, std::string_view locale) const {
  const auto of_package = by_package_locale.find(package);
  if (of_package == by_package_locale.end()) return kNoCatalogs;
  const auto found = of_package->second.find(locale);
  return found == of_package->second.end() ? kNoCatalogs : found->second;
}

const std::vector<size_t>& CatalogGraph::catalogs_in(std::string_view locale) const {
  const auto found = by_locale.find(locale);
  return found == by_locale.end() ? kNoCatalogs : found->second;
}

const PackageRecord& CatalogGraph::owner_package(std::string_view owner) const {
  const auto package = packages.find(owner);
  if (package == packages.end()) vesk::stop("an owner is a declared package");
  return package->second;
}

uint32_t message_number(const fl::Message& message) {
  if (message.value) return message.value->index;
  return message.attributes.empty() ? fl::kUnnumberedPattern : message.attributes.front().value.index;
}

std::expected<const ParamDeclarations*, I18nError> CatalogGraph::param_declarations(size_t catalog,
                                                                                   const fl::Message& message,
                                                                                   ParamDeclarations& room) const {
  static const ParamDeclarations kNone;
  const uint32_t number = message_number(message);
  if (catalog < declaration_slots.size() && number < declaration_slots[catalog].size()) {
    const uint32_t slot = declaration_slots[catalog][number];
    return slot == 0 ? &kNone : &declaration_store[slot - 1];
  }
  auto parsed = parse_param_declarations(message, catalogs[catalog].spec);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  room = std::move(*parsed);
  return &room;
}

std::optional<size_t> CatalogGraph::pick_definition(const std::vector<size_t>& indices, std::string_view id) const {
  std::optional<size_t> winner;
  for_each_definition(indices, id, [&](size_t index) {
    if (!winner || definition_replaces(catalogs[index].spec, catalogs[*winner].spec)) winner = index;
  });
  return winner;
}

std::optional<size_t> CatalogGraph::select_definition(std::string_view message_id, std::string_view package,
                                                      std::string_view locale) const {
  return pick_definition(catalogs_of(package, locale), message_id);
}

std::optional<size_t> select_definition(const std::vector<CheckedCatalog>& catalogs, std::string_view message_id,
                                        std::string_view package, std::string_view locale) {
  std::vector<size_t> matching;
  for (size_t i = 0; i < catalogs.size(); ++i) {
    if (catalogs[i].spec.package == package && catalogs[i].spec.locale == locale) matching.push_back(i);
  }
  return pick_definition(catalogs, matching, message_id);
}

const CatalogGraph::OwnedMessage* CatalogGraph::find_owned(std::string_view id) const {
  // The ids' order words settle nearly every step of the search without a
  // call to compare their bytes.
  const uint64_t word = message_id_order_word(id);
  const auto before = [word](const OwnedMessage& entry, std::string_view key) {
    const uint64_t entry_word = message_id_order_word(entry.id);
    return entry_word != word ? entry_word < word : entry.id < key;
  };
  const auto at = std::lower_bound(owned.begin(), owned.end(), id, before);
  return at != owned.end() && at->id == id ? &*at : nullptr;
}

std::expected<size_t, I18nError> find_owner_source(const CatalogGraph& graph, std::string_view message_id) {
  const CatalogGraph::OwnedMessage* owned = graph.find_owned(message_id);
  if (owned == nullptr) {
    return std::unexpected(
        I18nError("I18N_UNKNOWN_PUBLIC_MESSAGE",
                  "message " + vesk::bounded_quote(message_id) + " has no defining package"));
  }
  if (owned->source == CatalogGraph::kNoSource) {
    return std::unexpected(
        I18nError("I18N_OWNER_SOURCE_MISSING", "owner source is missing message " + vesk::bounded_quote(message_id)));
  }
  return owned->source;
}

template <vesk::ReadAhead kReadAhead>
void read_catalog_declarations(const CheckedCatalog& catalog, CatalogDeclarations& out) {
  const auto& messages = catalog.parsed->messages;
  const std::optional<std::vector<uint32_t>>& commented = catalog.parsed->commented;
  const size_t count = commented ? commented->size() : messages.size();
  out.declared.clear();
  out.declared.reserve(count);
  out.fault_place = SIZE_MAX;
  out.fault.reset();
  const auto message_at = [&](size_t n) { return messages.begin()[commented ? (*commented)[n] : n].second; };
  for (size_t n = 0; n < count; ++n) {
    // The nodes that reading the declarations of a message goes through
    // (the message, its comment, the list of the comment's lines), long
    // out of the cache in a large project, fetched a few messages ahead,
    // each from the one fetched before.
    if (n + 8 < count) vesk::read_ahead<kReadAhead>(message_at(n + 8));
    if (n + 4 < count) {
      if (const auto& comment = message_at(n + 4)->comment) vesk::read_ahead<kReadAhead>(&*comment);
    }
    if (n + 2 < count) {
      if (const auto& comment = message_at(n + 2)->comment) vesk::read_ahead<kReadAhead>(comment->content.data());
    }
    const size_t place = commented ? (*commented)[n] : n;
    const fl::Message& message = *messages.begin()[place].second;
    auto declared = parse_param_declarations(message, catalog.spec);
    if (!declared) {
      if (place < out.fault_place) {
        out.fault_place = place;
        out.fault = std::move(declared.error());
      }
      continue;
    }
    if (declared->empty()) continue;
    out.declared.push_back(
        DeclaredParams{static_cast<uint32_t>(place), message_number(message), std::move(*declared)});
  }
}

template void read_catalog_declarations<vesk::ReadAhead::On>(const CheckedCatalog&, CatalogDeclarations&);
template void read_catalog_declarations<vesk::ReadAhead::Off>(const CheckedCatalog&, CatalogDeclarations&);

std::expected<CatalogGraph, I18nError> build_catalog_graph(const CompileRequest& request,
                                                           std::vector<CheckedCatalog> catalogs) {
  CatalogGraph graph;
  graph.catalogs = std::move(catalogs);
  for (size_t i = 0; i < graph.catalogs.size(); ++i) {
    const CatalogSpec& spec = graph.catalogs[i].spec;
    graph.by_package_locale[spec.package][spec.locale].push_back(i);
    graph.by_locale[spec.locale].push_back(i);
  }

  // Packages and owners.
  for (const PackageSpec& package : request.packages) {
    const auto [record, inserted] =
        graph.packages.try_emplace(package.name, PackageRecord{package.name, package.source_locale, package.exports});
    if (!inserted) {
      return std::unexpected(
          I18nError("I18N_DUPLICATE_PACKAGE",
                    "package " + vesk::bounded_quote(package.name) + " is declared more than once"));
    }
    if (!package.exports.empty()) {
      for (const std::string& id : package.exports) {
        const auto [owner, added] = graph.owners.try_emplace(id, package.name);
        if (!added) {
          return std::unexpected(I18nError(
              "I18N_DUPLICATE_OWNER", "message " + vesk::bounded_quote(id) + " is exported by both " +
                                          vesk::bounded_quote(owner->second) + " and " +
                                          vesk::bounded_quote(package.name)));
        }
      }
      continue;
    }
    // The ids of each catalog come in order: those of one catalog need no
    // sorting, and each goes in at the end of the owners it joins unless an
    // earlier package's ids sort after it.
    std::vector<std::string_view> source_messages;
    const std::vector<size_t>& sources = graph.catalogs_of(package.name, package.source_locale);
    for (const size_t index : sources) {
      for (const auto& entry : graph.catalogs[index].parsed->messages) source_messages.push_back(entry.first);
    }
    if (sources.size() > 1) {
      // The ids' order words settle nearly every comparison without a call
      // to compare their bytes.
      std::vector<std::pair<uint64_t, std::string_view>> keyed;
      keyed.reserve(source_messages.size());
      for (const std::string_view id : source_messages) keyed.emplace_back(message_id_order_word(id), id);
      std::sort(keyed.begin(), keyed.end());
      source_messages.clear();
      for (const auto& [word, id] : keyed) {
        if (source_messages.empty() || source_messages.back() != id) source_messages.push_back(id);
      }
    }
    for (const std::string_view id : source_messages)
      graph.owners.try_emplace(graph.owners.end(), std::string(id), package.name);
  }

  for (const CheckedCatalog& catalog : graph.catalogs) {
    if (!graph.packages.contains(catalog.spec.package)) {
      return std::unexpected(I18nError("I18N_UNKNOWN_PACKAGE", "catalog " + vesk::bounded_quote(catalog.spec.path) +
                                                                   " names unknown package " +
                                                                   vesk::bounded_quote(catalog.spec.package)));
    }
  }

  if (auto acyclic = check_fallback_graph(request.fallbacks); !acyclic) return std::unexpected(std::move(acyclic.error()));
  graph.fallbacks = request.fallbacks;

  // One definition per locale, precedence, layer and message. A catalog
  // defines each message once, so only catalogs that share their locale,
  // precedence and layer with another can repeat one.
  {
    // Each group of catalogs by locale, precedence and layer: its size and
    // its number.
    using GroupKey = std::tuple<std::string_view, int32_t, std::string_view>;
    std::map<GroupKey, std::pair<size_t, uint32_t>> groups;
    std::vector<uint32_t> group_of(graph.catalogs.size());
    for (size_t index = 0; index < graph.catalogs.size(); ++index) {
      const CatalogSpec& spec = graph.catalogs[index].spec;
      const auto [group, added] = groups.try_emplace(GroupKey{spec.locale, spec.precedence, spec.layer}, 0,
                                                     static_cast<uint32_t>(groups.size()));
      ++group->second.first;
      group_of[index] = group->second.second;
    }
    std::vector<size_t> group_sizes(groups.size());
    for (const auto& [key, group] : groups) group_sizes[group.second] = group.first;
    size_t grouped = 0;
    for (size_t index = 0; index < graph.catalogs.size(); ++index) {
      if (group_sizes[group_of[index]] > 1) grouped += graph.catalogs[index].parsed->messages.size();
    }
    FlatKeyTable<LayerKey, LayerDefinition, LayerKeyHash> defined;
    defined.reserve(grouped);
    for (size_t index = 0; index < graph.catalogs.size(); ++index) {
      const CheckedCatalog& catalog = graph.catalogs[index];
      const CatalogSpec& spec = catalog.spec;
      if (group_sizes[group_of[index]] == 1) continue;
      for (const auto& [id, message] : catalog.parsed->messages) {
        const auto [earlier, added] = defined.try_emplace(LayerKey{group_of[index], id}, LayerDefinition{index, message});
        if (added) continue;
        I18nError error("I18N_DUPLICATE_LAYER_OUTPUT",
                        "message " + vesk::bounded_quote(id) + " is defined more than once in locale " +
                            vesk::bounded_quote(spec.locale) + ", layer " + vesk::bounded_quote(spec.layer) +
                            ", precedence " + std::to_string(spec.precedence));
        error = at_definition(std::move(error), catalog, *message);
        const CheckedCatalog& first = graph.catalogs[earlier->catalog];
        const fl::SharedSourceSlice& name = earlier->message->id.name;
        const vesk::LineCol position = line_column(first.spec.source, name.start());
        error.related.push_back(RelatedLocation{"previous definition is here", first.spec.path, name.start(),
                                                name.end(), position.line, position.column});
        return std::unexpected(std::move(error));
      }
    }
  }

  // Each owned message's owner source, looked up once here.
  graph.owned.reserve(graph.owners.size());
  {
    const PackageRecord* package = nullptr;           // the owner of the message before
    const std::vector<size_t>* sources = &kNoCatalogs;  // its source catalogs
    for (const auto& [id, owner] : graph.owners) {
      if (package == nullptr || package->name != owner) {
        package = &graph.owner_package(owner);
        sources = &graph.catalogs_of(owner, package->source_locale);
      }
      const std::optional<size_t> source = graph.pick_definition(*sources, id);
      graph.owned.push_back(
          CatalogGraph::OwnedMessage{id, package, sources, source.value_or(CatalogGraph::kNoSource)});
    }
  }

  for (const CatalogGraph::OwnedMessage& owned : graph.owned) {
    // A package without exports owns the messages of its source catalogs
    // only, each defined there.
    if (owned.package->exports.empty() || owned.source != CatalogGraph::kNoSource) continue;
    return std::unexpected(I18nError("I18N_OWNER_SOURCE_MISSING",
                                     "owner " + vesk::bounded_quote(owned.package->name) +
                                         " does not define exported message " + vesk::bounded_quote(owned.id) +
                                         " in source locale " + vesk::bounded_quote(owned.package->source_locale)));
  }

  // `@param` declarations only on the owner source or an identical
  // override in the owner's source locale. Every message's are read here,
  // and kept for the passes after the graph where the message is numbered.
  // A message without a comment declares nothing: where intake listed the
  // messages with one, only those are read, in source order, where their
  // nodes lie one after the other. The checks then take the messages that
  // declare something in id order, and the first fault in that order is
  // the one reported, whether the declarations or their placement.
  graph.declaration_slots.resize(graph.catalogs.size());
  CatalogDeclarations read;
  std::vector<uint64_t> in_id_order;
  for (size_t index = 0; index < graph.catalogs.size(); ++index) {
    const CheckedCatalog& catalog = graph.catalogs[index];
    const PatternFactTable* facts = catalog.parsed->pattern_facts.get();
    std::vector<uint32_t>& slots = graph.declaration_slots[index];
    if (facts != nullptr) slots.assign(facts->patterns.size(), 0);
    const auto& messages = catalog.parsed->messages;
    read_catalog_declarations<vesk::ReadAhead::On>(catalog, read);
    std::vector<DeclaredParams>& declared_list = read.declared;
    const size_t fault_place = read.fault_place;
    // Id order: each declaring message's place above its index in the list.
    in_id_order.clear();
    for (size_t i = 0; i < declared_list.size(); ++i)
      in_id_order.push_back((uint64_t{declared_list[i].place} << 32) | i);
    if (catalog.parsed->commented) std::sort(in_id_order.begin(), in_id_order.end());
    for (const uint64_t key : in_id_order) {
      DeclaredParams& each = declared_list[key & UINT32_MAX];
      if (fault_place < each.place) break;
      const auto& [id, message] = messages.begin()[each.place];
      const ParamDeclarations* kept = &each.declarations;
      if (each.number < slots.size()) {
        slots[each.number] = static_cast<uint32_t>(graph.declaration_store.size()) + 1;
        kept = &graph.declaration_store.emplace_back(std::move(each.declarations));
      }
      auto source = find_owner_source(graph, id);
      if (!source) return std::unexpected(std::move(source.error()));
      if (*source == index) continue;
      const CheckedCatalog& owner_catalog = graph.catalogs[*source];
      bool allowed = false;
      // The owner source is in the owner's source locale.
      if (catalog.spec.locale == owner_catalog.spec.locale) {
        auto owner_declared =
            parse_param_declarations(*owner_catalog.parsed->find_message(id), owner_catalog.spec);
        if (!owner_declared) return std::unexpected(std::move(owner_declared.error()));
        allowed = std::equal(owner_declared->begin(), owner_declared->end(), kept->begin(), kept->end(),
                             [](const auto& a, const auto& b) {
                               return a.first == b.first && a.second.type_name == b.second.type_name;
                             });
      }
      if (!allowed) {
        return std::unexpected(at_definition(
            I18nError("I18N_TRANSLATION_PARAM_DECLARATION",
                      "only the defining owner's source message or an exact source-locale override may declare "
                      "@param values for " +
                          std::string(id)),
            catalog, *message));
      }
    }
    if (read.fault) return std::unexpected(std::move(*read.fault));
  }
  return graph;
}

std::vector<OutputKey> collect_public_outputs(const CatalogGraph& graph) {
  // Gathered in one array, then sorted with repeats removed. The owners
  // come in id order, so only the outputs of one id need ordering.
  std::vector<OutputKey> outputs;
  for (const CatalogGraph::OwnedMessage& owned : graph.owned) {
    const size_t first = outputs.size();
    graph.for_each_definition(*owned.sources, owned.id, [&](size_t index) {
      const fl::Message* message = graph.catalogs[index].parsed->find_message(owned.id);
      if (message->value) outputs.push_back(OutputKey{std::string(owned.id), std::nullopt});
      for (const fl::Attribute& attribute : message->attributes)
        outputs.push_back(OutputKey{std::string(owned.id), std::string(attribute.id.name.text())});
    });
    if (outputs.size() - first > 1) std::sort(outputs.begin() + static_cast<std::ptrdiff_t>(first), outputs.end());
  }
  outputs.erase(std::unique(outputs.begin(), outputs.end()), outputs.end());
  return outputs;
}

}  // namespace tolvo::i18n
