// The state of one print: what the printer and its measurements share.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_formatter/format_error.h"
#include "vesk_formatter/printer/call_stack.h"
#include "vesk_formatter/printer/output.h"
#include "vesk_formatter/printer/queue.h"
#include "vesk_formatter/printer/printer.h"

namespace vesk::printer {

/// The print modes recorded per group id: 0 flat, 1 expanded, 2 unknown.
class GroupModes {
 public:
  void record(GroupId id, PrintMode mode) {
    const uint32_t index = raw(id);
    if (index >= modes_.size()) modes_.resize(size_t{index} + 1, kUnknown);
    modes_[index] = static_cast<uint8_t>(mode);
  }
  /// The mode of `id`, or `UnknownGroupId` when none was recorded.
  std::expected<PrintMode, InvalidDocument> get(GroupId id) const {
    const uint32_t index = raw(id);
    if (index >= modes_.size() || modes_[index] == kUnknown)
      return std::unexpected(InvalidDocument{InvalidDocument::UnknownGroupId{id}});
    return static_cast<PrintMode>(modes_[index]);
  }
  /// Takes over `storage` (emptied) for the records, and hands the storage
  /// back: reuse across prints.
  void adopt_storage(std::vector<uint8_t>&& storage) {
    modes_ = std::move(storage);
    modes_.clear();
  }
  std::vector<uint8_t> release_storage() { return std::move(modes_); }

 private:
  static constexpr uint8_t kUnknown = 2;
  std::vector<uint8_t> modes_;
};

/// A pending line suffix: one element of its content, or the arguments that
/// were current where it was written (after its content).
struct LineSuffixEntry {
  const FormatElement* element;  // none for an arguments entry
  Frame args;
};

struct PrinterState {
  PrinterOptions options;
  std::string_view source;
  Printed printed;  // all but the code, which is written to `output`
  Output output;  // sized by the printer
  std::vector<LineSuffixEntry> line_suffixes;
  GroupModes group_modes;
  std::optional<TextSize> pending_source_position;
  size_t line_start = 0;           // output length after the last line break
  Indentation pending_indentation;  // written before the next text of the line
  uint32_t line_width = 0;         // width of the current line so far
  bool measured_group_fits = false;  // an enclosing measurement found the rest of the line fits
  std::optional<InvalidDocument> error;  // why the document does not print, once a step has failed
  // Vectors lent to measurements, so that measuring allocates nothing.
  std::vector<Slice> fits_queue;
  std::vector<Frame> fits_stack;
};

/// Whether `condition` holds: the recorded mode of its group, or `current`'s
/// mode when it names none.
std::expected<bool, InvalidDocument> condition_holds(const PrinterState& state, Condition condition,
                                                     const Frame& current);

}  // namespace vesk::printer
