// The pattern of each output being linked in each catalog of one locale,
// found in one walk of each catalog's messages beside the outputs instead
// of one lookup per output and catalog.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tolvo_i18n/compiler/catalog_graph.h"
#include "vesk_fluent/syntax_tree.h"

namespace tolvo::i18n {

/// For a locale's catalogs, each output's pattern in each of them. The
/// outputs must come in message id order, as the graph lists them; they
/// are asked for in their order. The graph and the outputs must outlive
/// the finder.
class OutputPatterns {
 public:
  OutputPatterns(const CatalogGraph& graph, const std::vector<OutputKey>& outputs)
      : graph_(graph), outputs_(outputs) {}

  /// Walks the messages of every catalog of `locale` (`catalogs_in`) beside
  /// the outputs, noting the outputs each catalog holds a message of.
  void find(std::string_view locale);

  /// The pattern of output `index` in each catalog of the locale found
  /// last, in the order of `catalogs_in` (null where the catalog lacks
  /// it); each call asks for an index at least that of the call before.
  /// The list stays where it is, updated by each call.
  const std::vector<const vesk::fluent::Pattern*>& patterns_of(size_t index);

 private:
  // An output whose message a catalog holds: its number and the message.
  struct Found {
    uint32_t output = 0;
    const vesk::fluent::Message* message = nullptr;
  };
  // One catalog of the locale: the outputs whose message it holds, in
  // output order, and the first not yet passed.
  struct Catalog {
    std::vector<Found> found;
    size_t next = 0;
    size_t catalog = 0;  // in the graph
  };

  const CatalogGraph& graph_;
  const std::vector<OutputKey>& outputs_;
  std::vector<uint64_t> id_words_;  // by output: the order word of its message id, once needed
  std::vector<Catalog> catalogs_;   // of the locale found last
  std::vector<const vesk::fluent::Pattern*> patterns_;  // of the output asked for last, by catalog
};

}  // namespace tolvo::i18n
