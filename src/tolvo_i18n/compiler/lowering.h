// Lowering of authored patterns to compiled Fluent: every variable through
// one of the runtime's own functions, every reference to an internal id,
// every select in one of its three supported forms, and one source-map
// piece per construct emitted.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvo_i18n/compiler/catalog_graph.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "tolvo_i18n/compiler/internal_ids.h"
#include "tolvo_i18n/compiler/parameter_interface.h"
#include "tolvo_i18n/compiler/reference_resolution.h"
#include "vesk_fluent/syntax_tree.h"
#include "vesk_support/large_blocks.h"

namespace tolvo::i18n {

/// One construct of compiled text mapped back to its authored text.
struct SourceMapPiece {
  std::string_view kind;  // "scalar", "slot", "number", "datetime", "public-reference", "private-term",
                          // "plural-selector" or "ordinal-selector" (static texts)
  std::optional<std::string> detail;  // what the construct names; none only for a selector without exact values
  uint64_t authored_start = 0;        // range of the whole construct in the catalog's source
  uint64_t authored_end = 0;
  uint64_t generated_start = 0;  // range of the emitted text in the fragment's text
  uint64_t generated_end = 0;

  bool operator==(const SourceMapPiece&) const = default;
};

/// Compiled text with its pieces in emission order.
struct LoweredFragment {
  std::string text;
  // Large for the linker, which lowers every definition's pieces onto the
  // end of one list.
  vesk::LargeVector<SourceMapPiece> pieces;

  bool operator==(const LoweredFragment&) const = default;
};

/// The internal ids of what lowered text references, from a caller that
/// has them at hand (they are those `output_internal_id_in_place` and
/// `private_term_internal_id_in_place` give), so that lowering need not
/// digest them again.
class ReferenceIds {
 public:
  /// The id of output `key`, served by `served` in bundle locale `locale`.
  virtual InternalId output_id(std::string_view locale, const OutputKey& key, const ServedOutput& served) const = 0;
  /// The id of private term `term` of catalog `catalog` in bundle locale
  /// `locale`.
  virtual InternalId term_id(std::string_view locale, std::string_view term, size_t catalog) const = 0;

 protected:
  ~ReferenceIds() = default;
};

/// What every lowering call of one output reads, unchanged down the walk.
struct LoweringInputs {
  const OutputKey& key;           // the output lowered: its message id goes into every error
  size_t catalog = 0;             // index of the catalog holding the pattern
  const LocaleOutputs& outputs;   // its bundle locale and the catalogs serving what it reaches
  const std::vector<CheckedCatalog>& catalogs;
  const Contract& contract;       // variable name -> type name; empty for a private term's value
  const ReferenceIds* ids = nullptr;  // where reference ids come from; null: each is digested
  // Whether the pattern lies in the tree of the catalog's own parse, which
  // intake found free of bidi-control characters (`ParsedCatalog::
  // bidi_checked`): its texts and literals are not looked through again.
  bool bidi_checked = false;
};

/// An error with `code` and `message` at `range` of the lowered catalog,
/// with the output's message id.
I18nError lowering_error(const LoweringInputs& inputs, std::string code, std::string message, SourceRange range);

/// Appends `text` and one piece covering exactly it.
void emit_mapped_text(LoweredFragment& fragment, std::string_view text, std::string_view kind,
                      std::optional<std::string> detail, SourceRange authored);

/// Lowers `pattern` onto the end of `fragment`, its pieces at their place
/// in the fragment's text: the linker lowers pattern after pattern into one
/// fragment emptied each time, so that its room is reused, and a select
/// lowers each variant's pattern straight after the variant's key. Text is
/// copied as written, except that four spaces follow every line break a
/// text element ends with, so that continuation lines stay part of the
/// pattern when the compiled text is parsed again (its common indentation
/// is removed there). Placeables become "{ " + lowered expression + " }".
/// Fails with the first error met, located in the catalog with the output's
/// message id unless the error says otherwise; the fragment is then left
/// partly written.
std::expected<void, I18nError> lower_pattern(const vesk::fluent::Pattern& pattern, const LoweringInputs& inputs,
                                             LoweredFragment& fragment);

/// The selector of a select read as one of the forms lowering admits: a
/// variable, selecting by its text or its cardinal category, or NUMBER on
/// one variable with the literal option type "ordinal", selecting by its
/// ordinal category; else why it is neither.
struct SelectorForm {
  enum class Fault : uint8_t {
    kNone,
    kUnsupported,      // neither a variable nor a call of NUMBER
    kOrdinalOperand,   // NUMBER without exactly one positional variable
    kOrdinalOption,    // NUMBER without exactly the option type "ordinal"
  };
  std::string_view variable;  // the variable selected on (without "$"), when there is no fault
  bool ordinal = false;
  Fault fault = Fault::kNone;
};
SelectorForm read_selector_form(const vesk::fluent::InlineExpression& selector);

/// Canonical exact value -> variant name ("exact-" + SHA-256 hex of the
/// value), in source order of the numeric variants.
using ExactMapping = std::vector<std::pair<std::string, std::string>>;

/// Appends the lowering of a select without its surrounding braces to
/// `fragment`, its pieces at their place in the fragment's text: a string
/// select on a `str` variable, or a TOLVO_PLURAL selector (cardinal, or
/// ordinal for NUMBER($v, type: "ordinal")) on an `int` or `Decimal`
/// variable with the exact values of its numeric keys; one variant a line,
/// four spaces in. On an error the fragment is left partly written.
std::expected<void, I18nError> append_lowered_select(LoweredFragment& fragment,
                                                     const vesk::fluent::SelectExpression& select,
                                                     const LoweringInputs& inputs);

/// The canonical values joined by ",".
std::string exact_values_detail(const ExactMapping& mapping);
/// "I18N_EXACT_SELECTOR_VALUE" for a numeric key that is not canonical
/// numeric input, located at the key.
I18nError exact_selector_value_error(const vesk::fluent::NumberLiteral& key, const LoweringInputs& inputs);

}  // namespace tolvo::i18n
