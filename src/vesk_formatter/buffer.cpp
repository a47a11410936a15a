// Snapshot checks shared by every buffer.
#include "vesk_formatter/buffer.h"

namespace vesk {

// Unwraps a snapshot according to the alternative its variant holds and stops on a mismatch, so a
// buffer can't restore from a position or value of the other kind. The header's templates lean on
// these non-template helpers.
uint64_t BufferSnapshot::unwrap_position() const {
  if (const uint64_t* count = std::get_if<uint64_t>(&value_)) return *count;
  stop("Tried to unwrap Any snapshot as a position.");
}

const std::any& BufferSnapshot::any_value() const {
  if (const std::any* value = std::get_if<std::any>(&value_)) return *value;
  stop("Tried to unwrap Position snapshot as Any snapshot.");
}

void BufferSnapshot::wrong_type(const std::type_info& stored, const std::type_info& expected) {
  stop(std::string("Tried to unwrap snapshot of type ") + stored.name() + " as " + expected.name());
}

void check_snapshot_position(uint64_t count, size_t current) {
  // Equal counts pass, as nothing has to be dropped; a count of 5 against 3 elements stops.
  if (count > current)
    stop(
        "Outdated snapshot. This buffer contains fewer elements than at the time the snapshot was taken.\n"
        "Make sure that you take and restore the snapshot in order and that this snapshot belongs to the "
        "current buffer.");
}

}  // namespace vesk
