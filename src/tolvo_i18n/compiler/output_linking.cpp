// Output linking: resolving and lowering every (locale, output) pair into
// its bundle, and joining the bundles into their texts.
#include "tolvo_i18n/compiler/output_linking.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <memory_resource>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvo_i18n/compiler/bundle_definitions.h"
#include "tolvo_i18n/compiler/flat_key_table.h"
#include "tolvo_i18n/compiler/internal_ids.h"
#include "tolvo_i18n/compiler/lowering.h"
#include "tolvo_i18n/compiler/output_entries.h"
#include "tolvo_i18n/compiler/output_patterns.h"
#include "tolvo_i18n/compiler/parameter_interface.h"
#include "tolvo_i18n/compiler/placeable_count.h"
#include "tolvo_i18n/compiler/reference_resolution.h"
#include "tolvo_i18n/compiler/short_text.h"
#include "tolvo_i18n/compiler/source_map_records.h"
#include "tolvo_i18n/compiler/source_spans.h"
#include "tolvo_i18n/compiler/translation_checks.h"
#include "vesk_support/large_block_resource.h"
#include "vesk_support/large_blocks.h"
#include "vesk_support/populate_pages.h"
#include "vesk_support/stop.h"
#include "vesk_support/try.h"

namespace tolvo::i18n {
namespace {

namespace fl = vesk::fluent;

// The arena's first chunk, for each (locale, output) pair linked: about
// what one lowered definition and its text take, with its place in its
// bundle's lists (and their copies put in id order).
constexpr size_t kArenaBytesPerLink = 320;

// The contract a private term's value is lowered with.
const Contract kNoParameters;

// What joining the bundles works out for the manifest and the source maps.
struct Joined {
  std::vector<BundleText> bundles;  // in locale order
  // By definition rank, the records of the definitions of that rank (a
  // bundle definition and the filings that repeat it): first their count,
  // then where they start in the sorted records, and once placed where
  // they end. One more than the ranks.
  std::vector<uint32_t> record_places{0};
  // By filing number: the place of the definition among its bundle's
  // messages, for the manifest entries.
  std::vector<uint32_t> message_of_filing;
};

// Stops when `outputs` names an output twice: each output's facts and
// records are made once, and its memo entries handed over once.
void refuse_repeated_outputs(const std::vector<OutputKey>& outputs) {
  std::vector<const OutputKey*> sorted(outputs.size());
  for (size_t i = 0; i < outputs.size(); ++i) sorted[i] = &outputs[i];
  std::sort(sorted.begin(), sorted.end(), [](const OutputKey* a, const OutputKey* b) { return *a < *b; });
  const auto same = [](const OutputKey* a, const OutputKey* b) { return *a == *b; };
  if (std::adjacent_find(sorted.begin(), sorted.end(), same) != sorted.end())
    vesk::stop("an output is named twice in the outputs to link");
}

// The joined text of `bundle`, whose definitions have their places: each
// "<id> = <pattern>" and a line feed, written in filing order, the order
// they lie in, each at its place (repeats write nothing, so that the text,
// `size` bytes, may end short of the room made for every filing).
std::string write_joined_text(const Bundle& bundle, uint64_t size) {
  std::string text;
  text.resize_and_overwrite(bundle.text_size, [&](char* const data, size_t) {
    // The room the text is about to fill (fresh memory when it is large):
    // its pages mapped in one call rather than one fault each.
    vesk::populate_pages_for_writing(data, bundle.text_size);
    for (const IdOrder& filed : bundle.definitions) {
      const Lowered& definition = *filed.definition;
      if (definition.repeat) continue;
      const std::string_view id = definition.id.view();
      const std::string_view pattern = definition.text();
      char* at = data + definition.entry_start;
      std::memcpy(at, id.data(), id.size());
      std::memcpy(at + id.size(), " = ", 3);
      at += id.size() + 3;
      if (!pattern.empty()) std::memcpy(at, pattern.data(), pattern.size());
      at[pattern.size()] = '\n';
    }
    return static_cast<size_t>(size);
  });
  return text;
}

class Linker final : public ReferenceIds, public ResolvedBefore {
 public:
  Linker(const CatalogGraph& graph, const std::vector<OutputKey>& outputs, size_t locales,
         const FormatRegistrySpec& formats)
      : graph_(graph), outputs_(outputs), formats_(formats), output_patterns_(graph, outputs),
        entries_(graph, outputs, locales, memo_),
        arena_(std::max<size_t>(outputs.size() * locales * kArenaBytesPerLink, 1024), &arena_chunks_),
        records_(outputs.size() * locales * 2), authored_lines_(graph.catalogs.size(), nullptr) {
    // Every output has a pattern and usually a lowered definition in each
    // locale: room for all, so that the tables never grow while linking.
    // Pieces and records are a few per definition: room for two each.
    by_pattern_.reserve(outputs.size() * locales);
    lowered_store_.reserve(outputs.size() * locales);
    memo_.interfaces.reserve(outputs.size());
    memo_.contracts.reserve(outputs.size());
    // Outputs in their order, each once (as the graph lists them), are
    // numbered: each output's choice in each candidate locale is then made
    // once, however many outputs reach it and however many locales fall
    // back to it.
    numbered_ = std::adjacent_find(outputs.begin(), outputs.end(),
                                   [](const OutputKey& a, const OutputKey& b) { return !(a < b); }) == outputs.end();
    if (numbered_) {
      memo_.number_outputs(outputs);
      // A translation that falls back to a locale linked before resolves
      // there as it did before, and links what that link made: only the
      // candidates before it are resolved again.
      memo_.resolved_before = this;
    } else {
      refuse_repeated_outputs(outputs);
      for (size_t i = 0; i < outputs.size(); ++i) unnumbered_.emplace(outputs[i], static_cast<uint32_t>(i));
    }
    outputs_in_id_order_ = std::is_sorted(outputs.begin(), outputs.end(), [](const OutputKey& a, const OutputKey& b) {
      return a.message_id < b.message_id;
    });
  }

  std::expected<void, I18nError> link_locale(const std::string& locale, LinkedProject& project) {
    Manifest& manifest = project.manifest;
    LocaleManifest& entries = manifest.add_locale(locale);
    entries.reserve_mapped(outputs_.size());
    entries_.start_locale(locale);
    // The messages are found ahead in a walk of every catalog of the
    // locale beside the outputs: for a locale of many catalogs, each output
    // is looked up in the index of the catalogs that define it instead.
    const bool ahead = outputs_in_id_order_ && graph_.catalogs_in(locale).size() <= DefinitionSites::kScannedCatalogs;
    if (ahead) {
      output_patterns_.find(locale);
      memo_.current_patterns_locale = locale;
    }
    for (size_t i = 0; i < outputs_.size(); ++i) {
      // The memo reads them for the output being linked.
      if (ahead) memo_.current_patterns = &output_patterns_.patterns_of(i);
      TOLVO_TRY_VOID(link_output(locale, i, manifest, entries));
      ++project.linked_outputs;
    }
    memo_.current_patterns = nullptr;
    return {};
  }

  // Hands the outputs' parameters over to their records.
  void hand_over_parameters() { entries_.hand_over_parameters(); }

  // The collision among the definitions filed so far that linking met
  // first, if any: an error that stopped linking later gives way to it.
  std::optional<I18nError> collision_so_far() {
    const Lowered* collided = nullptr;
    for (auto& [locale, bundle] : bundles_) find_collision(in_id_order(bundle, &arena_), collided);
    if (collided == nullptr) return std::nullopt;
    return collision(*collided);
  }

  // Joins the bundles and turns the records into sorted source-map entries.
  std::expected<void, I18nError> finish(LinkedProject& project, const SourceMapsTarget* target,
                                        const SourceMapWritten* written) {
    Joined joined = TOLVO_TRY(join_bundles(project));
    entries_.hand_over_message_places(joined.message_of_filing, project.manifest);
    TOLVO_TRY_VOID(records_.check(lowered_store_, joined.bundles, formats_));
    const size_t entries = records_.sort(joined.record_places, joined.bundles, graph_.catalogs);
    records_.write(target != nullptr ? (*target)(project, entries) : project.source_maps_json, written);
    return {};
  }

  // The id of a referenced output: that of its lowered definition in the
  // bundle being linked when there is one (a reference is usually lowered
  // after what it references), else digested.
  InternalId output_id(std::string_view locale, const OutputKey& key, const ServedOutput& served) const override {
    if (last_bundle_ != nullptr && same_text(last_bundle_->first, locale) && served.pattern_index < by_pattern_.size()) {
      const auto& [at_key, lowered] = by_pattern_[served.pattern_index];
      if (lowered != nullptr && at_key == LoweredKey{&last_bundle_->first, served.catalog, served.pattern})
        return lowered->id;
    }
    return output_internal_id_in_place(locale, key, graph_.catalogs[served.catalog].spec);
  }

  // Whether output `number` has been linked with the bundle of `locale`
  // (its resolution there succeeded).
  bool resolved_before(std::string_view locale, uint32_t number) const override {
    const Bundle* bundle = nullptr;
    if (last_bundle_ != nullptr && same_text(last_bundle_->first, locale)) {
      bundle = &last_bundle_->second;
    } else if (bundle_before_ != nullptr && same_text(bundle_before_->first, locale)) {
      bundle = &bundle_before_->second;
    } else if (const auto found = bundles_.find(locale); found != bundles_.end()) {
      bundle = &found->second;
    }
    return bundle != nullptr && number < bundle->linked.size() && bundle->linked[number].own != nullptr;
  }

  // The id of a referenced private term: that of its lowered value in the
  // bundle being linked once it has been lowered, else digested.
  InternalId term_id(std::string_view locale, std::string_view term, size_t catalog) const override {
    if (last_bundle_ != nullptr && same_text(last_bundle_->first, locale)) {
      const auto& terms = graph_.catalogs[catalog].parsed->terms;
      if (const auto found = terms.find(term); found != terms.end()) {
        Lowered* const* lowered = lowered_.find(LoweredKey{&last_bundle_->first, catalog, found->second});
        if (lowered != nullptr && *lowered != nullptr) return (*lowered)->id;
      }
    }
    return private_term_internal_id_in_place(locale, term, graph_.catalogs[catalog].spec);
  }

 private:
  // The bundles in locale order, each joined in id order, into the
  // project's artifacts; a definition's rank is its place in that order,
  // so that ranks compare as the ids do. Fails with the collision linking
  // would have stopped at, before the checks of every record.
  std::expected<Joined, I18nError> join_bundles(LinkedProject& project) {
    Joined joined;
    joined.bundles.reserve(bundles_.size());
    joined.record_places.reserve(filed_ + 1);
    joined.message_of_filing.resize(filed_);
    const Lowered* collided = nullptr;  // the first definition filed under another text's id
    uint32_t rank = 0;
    for (auto& [locale, bundle] : bundles_) {
      const IdOrders ordered = in_id_order(bundle, &arena_);
      find_collision(ordered, collided);
      const uint64_t size = place_definitions(ordered, static_cast<uint32_t>(joined.bundles.size()), rank, joined);
      std::string& text = project.artifacts.emplace(locale, write_joined_text(bundle, size)).first->second;
      joined.bundles.push_back(BundleText{&locale, &text});
    }
    if (collided != nullptr) return std::unexpected(collision(*collided));
    return joined;
  }

  // Gives each definition of one bundle, `ordered` in id order, its place
  // in the bundle's joined text, its line and its ranks (`rank` the next
  // definition rank), and counts its records in `joined`; a definition
  // filed again takes the place of the first. Reads only the definitions.
  // Returns the size of the joined text.
  static uint64_t place_definitions(const IdOrders& ordered, uint32_t locale_rank, uint32_t& rank, Joined& joined) {
    uint64_t size = 0;
    uint64_t line = 1;
    uint32_t messages = 0;
    for (size_t n = 0; n < ordered.size(); ++n) {
      Lowered* definition = ordered[n].definition;
      if (repeats_id(ordered, n)) {
        const Lowered& written = *ordered[n - 1].definition;
        definition->entry_start = written.entry_start;
        definition->line = written.line;
        definition->locale_rank = written.locale_rank;
        definition->rank = written.rank;
        definition->message = written.message;
        definition->repeat = true;
        joined.message_of_filing[definition->filed] = definition->message;
        joined.record_places.back() += definition->records;
        continue;
      }
      definition->entry_start = size;
      definition->line = line;
      definition->locale_rank = locale_rank;
      definition->rank = rank++;
      if (!definition->term) definition->message = messages++;
      joined.message_of_filing[definition->filed] = definition->message;
      joined.record_places.push_back(definition->records);
      size = definition->pattern_start() + definition->text_size + 1;
      line += 1 + definition->line_feeds;
    }
    return size;
  }

  // The memo's line index of the catalog's source, which the interfaces
  // may have built already for their declarations.
  const vesk::LineReader& authored_lines(size_t catalog) {
    const vesk::LineReader*& lines = authored_lines_[catalog];
    if (lines == nullptr) lines = &memo_.line_index(graph_.catalogs[catalog].spec);
    return *lines;
  }

  // Makes the bundle of `locale` the last one. Outputs of one locale nearly
  // always share their bundle locale, and those that fall back to another
  // turn back from it at the next output: the bundle before the last is
  // kept at hand too.
  void use_bundle(const std::string& locale, Manifest& manifest) {
    if (last_bundle_ != nullptr && same_text(last_bundle_->first, locale)) return;
    if (bundle_before_ != nullptr && same_text(bundle_before_->first, locale)) {
      std::swap(last_bundle_, bundle_before_);
      std::swap(last_bundle_text_, bundle_before_text_);
      return;
    }
    bundle_before_ = last_bundle_;
    bundle_before_text_ = last_bundle_text_;
    last_bundle_ = &*bundles_.try_emplace(locale, &arena_).first;
    last_bundle_text_ = manifest.intern(locale);
  }

  std::expected<void, I18nError> link_output(const std::string& locale, size_t index, Manifest& manifest,
                                             LocaleManifest& entries) {
    const OutputKey& output = outputs_[index];
    OutputFacts& facts = entries_.facts(index);
    if (!facts.has_interface) TOLVO_TRY_VOID(entries_.learn(index, manifest));
    const Contract& contract = *facts.memo_contract;
    memo_.current_output = &output;
    memo_.current_contract = facts.memo_contract;
    memo_.current_number = numbered_ ? static_cast<uint32_t>(index) : kNoOutputNumber;
    // One resolution's room serves every output.
    LocaleOutputs& resolved = resolved_;
    TOLVO_TRY_VOID(
        resolve_owned_output_graph_into(graph_, locale, output, *facts.owner_source_locale, memo_, resolved));
    memo_.current_output = nullptr;
    memo_.current_number = kNoOutputNumber;
    use_bundle(resolved.locale, manifest);
    Bundle& bundle = last_bundle_->second;
    if (numbered_ && bundle.linked.empty()) {
      bundle.linked.resize(outputs_.size());
      // About one definition for each output linked with it.
      bundle.definitions.reserve(outputs_.size());
    }
    Bundle::Linked* linked = numbered_ ? &bundle.linked[index] : nullptr;
    if (linked != nullptr && linked->own != nullptr) {
      add_entry(index, *linked->own, linked->own_catalog, manifest, entries);
      return {};
    }

    TOLVO_TRY_VOID(check_reference_contracts(graph_, output, resolved, contract));
    // Without a Slot parameter there is nothing a translation could omit.
    if (facts.has_slots) TOLVO_TRY_VOID(check_translation_slots(graph_, output, resolved, contract));
    const std::string* bundle_locale = &last_bundle_->first;
    const Lowered* own = nullptr;  // the output's own definition
    size_t own_catalog = 0;        // and the catalog it was chosen from
    const ServedOutput* own_served = nullptr;  // and what serves it
    for (const auto& [reached, served] : resolved.outputs) {
      const OutputKey& key = *reached;
      const size_t catalog = served.catalog;
      // A new entry is filled at once; an error ends the linker with it.
      bool inserted = false;
      Lowered*& lowered_at =
          output_lowered(served.pattern_index, LoweredKey{bundle_locale, catalog, served.pattern}, inserted);
      if (inserted) {
        const size_t first_piece = records_.next_piece();
        TOLVO_TRY_VOID(lower(*served.pattern, {key, catalog, resolved, graph_.catalogs, *served.contract, this,
                                               graph_.catalogs[catalog].parsed->bidi_checked}));
        lowered_at = &keep(output_internal_id_in_place(resolved.locale, key, graph_.catalogs[catalog].spec), catalog,
                           first_piece);
        bundle.file(*lowered_at, false, filed_++);
      }
      if (same_output(key, output)) {
        own = lowered_at;
        own_catalog = catalog;
        own_served = &served;
      }
      // A pattern's pieces are recorded under the name of the output it is
      // the pattern of, whichever output reached it: the same records each
      // time, so that they are recorded once.
      if (!lowered_at->recorded) {
        lowered_at->recorded = true;
        records_.record(*lowered_at, same_output(key, output) ? &facts.name : &name_of(key), catalog);
      }
    }
    for (const auto& [catalog, term] : resolved.terms) {
      const auto definition = graph_.catalogs[catalog].parsed->terms.find(term);
      if (definition == graph_.catalogs[catalog].parsed->terms.end()) vesk::stop("resolved term is not defined");
      const auto [found, inserted] = lowered_.try_emplace(LoweredKey{bundle_locale, catalog, definition->second}, nullptr);
      Lowered*& lowered_at = *found;
      if (inserted) {
        const size_t first_piece = records_.next_piece();
        TOLVO_TRY_VOID(lower(definition->second->value, {output, catalog, resolved, graph_.catalogs, kNoParameters,
                                                         this, graph_.catalogs[catalog].parsed->bidi_checked}));
        lowered_at = &keep(private_term_internal_id_in_place(resolved.locale, term, graph_.catalogs[catalog].spec),
                           catalog, first_piece);
        bundle.file(*lowered_at, true, filed_++);
      }
      // A term's pieces are recorded under the name of each output that
      // reaches it.
      records_.record(*lowered_at, &facts.name, catalog);
    }

    if (own == nullptr) vesk::stop("resolution omits the output it resolved");
    // An output that every format would stop on is refused here, its
    // pattern just lowered.
    if (const uint64_t count = placeables_.count(graph_, memo_, resolved, *own_served); count > kFormattablePlaceables)
      return std::unexpected(placeable_limit_error(graph_, output, own_catalog, count));
    if (!facts.has_owner) TOLVO_TRY_VOID(entries_.find_owner_definition(index, manifest));
    if (linked != nullptr) *linked = Bundle::Linked{own, static_cast<uint32_t>(own_catalog)};
    add_entry(index, *own, own_catalog, manifest, entries);
    return {};
  }

  // Adds the manifest entry of output `index`, whose own definition is
  // `own` and comes from catalog `own_catalog`, in the bundle of the output
  // just linked.
  void add_entry(size_t index, const Lowered& own, size_t own_catalog, Manifest& manifest, LocaleManifest& entries) {
    entries_.add(index, own.id.view(), own.filed, own_catalog, last_bundle_text_, manifest, entries);
  }

  // The name of output `key`, which the records of its pattern point to:
  // its facts' when it is one of the outputs linked, else one kept here.
  const std::string& name_of(const OutputKey& key) {
    uint32_t number = kNoOutputNumber;
    if (numbered_) {
      number = memo_.output_number(key);
    } else if (const auto found = unnumbered_.find(key); found != unnumbered_.end()) {
      number = found->second;
    }
    if (number != kNoOutputNumber) return entries_.facts(number).name;
    return unlisted_names_.try_emplace(key, output_display_name(key)).first->second;
  }

  // The entry of an output's lowered definition, by the number of its
  // pattern: patterns are numbered as resolution first walks them, which
  // is nearly the order of linking, so that the entries are read nearly in
  // order. `inserted` tells a new (null) entry. A pattern lies in one
  // catalog's parse, so it comes with one key; the key is kept all the same
  // to confirm the entry, and a pattern met under another key (catalogs that
  // would share a parse) goes to the general table.
  Lowered*& output_lowered(uint32_t pattern_index, const LoweredKey& key, bool& inserted) {
    if (pattern_index >= by_pattern_.size()) by_pattern_.resize(pattern_index + 1);
    auto& [at_key, lowered] = by_pattern_[pattern_index];
    inserted = lowered == nullptr;
    if (inserted) at_key = key;
    if (inserted || at_key == key) return lowered;
    const auto [found, added] = lowered_.try_emplace(key, nullptr);
    inserted = added;
    return *found;
  }

  // Lowers `pattern` into `scratch_`, emptied first and its room reused;
  // `keep` takes the text and the pieces from there. On an error the
  // scratch is left partly written, and the linker ends with the error.
  std::expected<void, I18nError> lower(const fl::Pattern& pattern, const LoweringInputs& inputs) {
    scratch_.text.clear();
    scratch_.pieces.clear();
    return lower_pattern(pattern, inputs, scratch_);
  }

  // A new lowered definition under `id`, from the fragment just lowered
  // from a pattern of `catalog` into `scratch_`: its text is copied into
  // the arena, so that the linker's texts die together with it instead of
  // one by one, and its pieces onto the end of the piece list, from
  // `first_piece` on (long details into the arena too); the scratch keeps
  // its room for the next lowering. The pieces' places are found here,
  // while they lie close together in one pattern.
  Lowered& keep(InternalId id, size_t catalog, size_t first_piece) {
    const size_t size = scratch_.text.size();
    char* text = static_cast<char*>(arena_.allocate(size == 0 ? 1 : size, 1));
    if (size != 0) std::memcpy(text, scratch_.text.data(), size);
    // The catalog's line index only for a definition with pieces.
    if (!scratch_.pieces.empty())
      records_.keep(scratch_.pieces, std::string_view(text, size), authored_lines(catalog), formats_, arena_);
    // In the arena too: one allocation per many definitions, none of which
    // needs destroying.
    auto* lowered = new (arena_.allocate(sizeof(Lowered), alignof(Lowered))) Lowered;
    lowered->text_size = size;
    lowered->id_size = static_cast<uint8_t>(id.view().size());
    lowered->text_data = text;
    lowered->first_piece = static_cast<uint32_t>(first_piece);
    lowered->piece_count = static_cast<uint32_t>(records_.next_piece() - first_piece);
    lowered->id = id;
    lowered_store_.push_back(lowered);
    return *lowered;
  }

  const CatalogGraph& graph_;
  const std::vector<OutputKey>& outputs_;
  const FormatRegistrySpec& formats_;
  // Whether the outputs come in message id order, as the graph lists them:
  // then the messages of each locale's catalogs are found ahead.
  bool outputs_in_id_order_ = false;
  // Whether they are sorted and unique, and so numbered in the memo.
  bool numbered_ = false;
  std::map<OutputKey, uint32_t> unnumbered_;  // otherwise: output -> its index
  std::map<OutputKey, std::string> unlisted_names_;  // names of outputs reached but not linked
  OutputPatterns output_patterns_;  // of each output in the catalogs of the locale being linked
  LocaleOutputs resolved_;  // the resolution of the output being linked
  PlaceableCounts placeables_;  // of every pattern linked, by its number in the memo
  InterfaceMemo memo_;
  OutputEntries entries_;  // the facts and manifest entries of the outputs
  // Holds the lowered texts, released at once with the linker; its first
  // chunk has room for about one lowered definition per link.
  vesk::LargeBlockResource arena_chunks_;
  std::pmr::monotonic_buffer_resource arena_;
  std::map<std::string, Bundle, std::less<>> bundles_;  // bundle locale -> definitions
  size_t filed_ = 0;  // definitions filed so far, in every bundle
  std::pair<const std::string, Bundle>* last_bundle_ = nullptr;  // the entry of the last output linked
  EntryText last_bundle_text_;  // its locale in the manifest's store, as its entries hold it
  std::pair<const std::string, Bundle>* bundle_before_ = nullptr;  // the one last before it, if any
  EntryText bundle_before_text_;
  vesk::LargeVector<Lowered*> lowered_store_;  // every lowered definition (in the arena), in lowering order
  SourceMapRecords records_;  // of every piece lowered
  LoweredFragment scratch_;  // the text of the definition being lowered, its room reused for the next
  FlatKeyTable<LoweredKey, Lowered*, LoweredKeyHash> lowered_;  // terms, and outputs off `by_pattern_`
  vesk::LargeVector<std::pair<LoweredKey, Lowered*>> by_pattern_;      // outputs, by pattern number
  std::vector<const vesk::LineReader*> authored_lines_;  // by catalog: the line index of its source, in the memo
};

// Both forms of `link_outputs`; without a target the source maps go to the
// project.
std::expected<LinkedProject, I18nError> link_with(const CatalogGraph& graph, const std::vector<OutputKey>& outputs,
                                                  const std::vector<std::string>& active_locales,
                                                  const FormatRegistrySpec& formats, const SourceMapsTarget* target,
                                                  const SourceMapWritten* written) {
  LinkedProject project;
  Linker linker(graph, outputs, active_locales.size(), formats);
  for (const std::string& locale : active_locales) {
    auto linked = linker.link_locale(locale, project);
    if (!linked) {
      std::optional<I18nError> collision = linker.collision_so_far();
      return std::unexpected(collision ? std::move(*collision) : std::move(linked.error()));
    }
  }
  linker.hand_over_parameters();
  project.manifest.finish();
  TOLVO_TRY_VOID(linker.finish(project, target, written));
  return project;
}

}  // namespace

std::expected<LinkedProject, I18nError> link_outputs(const CatalogGraph& graph, const std::vector<OutputKey>& outputs,
                                                     const std::vector<std::string>& active_locales,
                                                     const FormatRegistrySpec& formats) {
  return link_with(graph, outputs, active_locales, formats, nullptr, nullptr);
}

std::expected<LinkedProject, I18nError> link_outputs(const CatalogGraph& graph, const std::vector<OutputKey>& outputs,
                                                     const std::vector<std::string>& active_locales,
                                                     const FormatRegistrySpec& formats, SourceMapsTarget target,
                                                     SourceMapWritten written) {
  return link_with(graph, outputs, active_locales, formats, &target, &written);
}

}  // namespace tolvo::i18n
