// Value records of string-like literals and the lazily joined string value.
#include "vesk_python_ast/string_value.h"

#include <string>

#include "vesk_python_ast/expr.h"
#include "vesk_source_file/char_boundary.h"

namespace vesk {
namespace {

// No heap address of a `std::string` can be 1, because such objects are aligned more strictly, so
// a single word can hold all three states and `> kBuilding` means a finished text.
constexpr uintptr_t kBuilding = 1;

}  // namespace

DebugText::DebugText(std::string_view text, uint32_t leading_end, uint32_t expression_end)
    : text_(text), leading_end_(leading_end), expression_end_(expression_end) {
  // The order must hold because `expression()` subtracts the offsets without a sign. For the text
  // " x = " with offsets 1 and 2 the slices are " ", "x" and " = ".
  VESK_ASSERT(leading_end <= expression_end && expression_end <= text.size());
  VESK_ASSERT(is_char_boundary(text, leading_end) && is_char_boundary(text, expression_end));
}

ConcatenatedStringLiteral::ConcatenatedStringLiteral(ThinList<StringLiteral> strings) : strings_(std::move(strings)) {
  // The check reads the member, not the parameter, which has already been moved from at this
  // point.
  if (strings_.size() <= 1) stop("assertion failed: strings.len() > 1");
}

// Taking the word out of `other` leaves 0 there, so just one record deletes the text. The text
// itself stays at its address, and views from an earlier `value()` now live as long as the new
// record. No `value()` call may be running on `other`.
ConcatenatedStringLiteral::ConcatenatedStringLiteral(ConcatenatedStringLiteral&& other) noexcept
    : strings_(std::move(other.strings_)),
      joined_(other.joined_.exchange(0, std::memory_order_acq_rel)) {}

ConcatenatedStringLiteral& ConcatenatedStringLiteral::operator=(ConcatenatedStringLiteral&& other) noexcept {
  if (this != &other) {
    // The inner exchange empties `other` first, then the outer one installs its text here and
    // hands back the one held before. Views of that old text end with the delete below; deleting 0
    // does nothing.
    uintptr_t old = joined_.exchange(other.joined_.exchange(0, std::memory_order_acq_rel), std::memory_order_acq_rel);
    delete reinterpret_cast<std::string*>(old);
    strings_ = std::move(other.strings_);
  }
  return *this;
}

ConcatenatedStringLiteral::~ConcatenatedStringLiteral() {
  delete reinterpret_cast<std::string*>(joined_.load(std::memory_order_acquire));
}

bool ConcatenatedStringLiteral::has_joined_value() const {
  return joined_.load(std::memory_order_acquire) > kBuilding;
}

// The state moves from 0 to `kBuilding` to an address, and a finished text is not replaced by
// later calls. The returned view points into that text, so it must not outlive the record or an
// assignment to it.
std::string_view ConcatenatedStringLiteral::value() const {
  uintptr_t state = joined_.load(std::memory_order_acquire);
  if (state > kBuilding) return *reinterpret_cast<const std::string*>(state);
  uintptr_t expected = 0;
  // One thread wins the step from 0 to `kBuilding` and builds. For the others the failed exchange
  // writes the state it found into `expected`, either `kBuilding` or a finished address.
  if (joined_.compare_exchange_strong(expected, kBuilding, std::memory_order_acq_rel)) {
    size_t total = 0;
    for (const StringLiteral& part : strings_) total += part.value.size();
    auto* text = new std::string;
    text->reserve(total);
    for (const StringLiteral& part : strings_) text->append(part.value.view());
    // The release store publishes the completed characters to the acquire loads of readers. It has
    // to come before the notification, since woken threads read the state again.
    joined_.store(reinterpret_cast<uintptr_t>(text), std::memory_order_release);
    joined_.notify_all();
    return *text;
  }
  // Another thread is building the text: wait until it is stored.
  state = expected;
  // The loop is skipped if the text was finished by the time the exchange failed. Otherwise the
  // state is loaded again after each wake, because `wait` returns no value.
  while (state == kBuilding) {
    joined_.wait(kBuilding, std::memory_order_acquire);
    state = joined_.load(std::memory_order_acquire);
  }
  return *reinterpret_cast<const std::string*>(state);
}

namespace {

// The values hold either one part (index 0) or a list of parts (index 1).
template <class Value, class Part>
Value single_part(Part part) {
  // The index names the alternative outright, so no conversion picks it; this matters for
  // f-strings, whose part type is itself a variant.
  return {decltype(Value::inner)(std::in_place_index<0>, std::move(part))};
}

template <class Value, class Parts>
Value concatenated_parts(Parts parts, std::string_view too_few) {
  if (parts.size() <= 1) stop(too_few);
  return {decltype(Value::inner)(std::in_place_index<1>, std::move(parts))};
}

template <class Part, class Inner>
std::span<const Part> parts_of(const Inner& inner) {
  // A single part is shown as a span of length 1 over the variant's own storage, so moving or
  // destroying the value ends the span.
  if (const auto* one = std::get_if<0>(&inner)) return {one, 1};
  return std::get<1>(inner).span();
}

}  // namespace

StringLiteralValue StringLiteralValue::single(StringLiteral part) { return single_part<StringLiteralValue>(std::move(part)); }

StringLiteralValue StringLiteralValue::concatenated(ThinList<StringLiteral> parts) {
  return concatenated_parts<StringLiteralValue>(std::move(parts),
                                                "Use `StringLiteralValue::single` to create single-part strings");
}

std::span<const StringLiteral> StringLiteralValue::parts() const {
  // This does not use `parts_of`, since alternative 1 here is a record that wraps its list and
  // must be asked for `strings()` first.
  if (const auto* one = std::get_if<0>(&inner)) return {one, 1};
  return std::get<1>(inner).strings().span();
}

std::string_view StringLiteralValue::to_str() const {
  // A single part already holds its whole text, so this path touches no atomic state and allocates
  // nothing.
  if (const auto* one = std::get_if<0>(&inner)) return one->value.view();
  return std::get<1>(inner).value();
}

BytesLiteralValue BytesLiteralValue::single(BytesLiteral part) { return single_part<BytesLiteralValue>(std::move(part)); }

BytesLiteralValue BytesLiteralValue::concatenated(ThinList<BytesLiteral> parts) {
  return concatenated_parts<BytesLiteralValue>(std::move(parts),
                                               "Use `BytesLiteralValue::single` to create single-part bytestrings");
}

std::span<const BytesLiteral> BytesLiteralValue::parts() const { return parts_of<BytesLiteral>(inner); }

FStringValue FStringValue::single(FStringPart part) { return single_part<FStringValue>(std::move(part)); }

FStringValue FStringValue::concatenated(ThinList<FStringPart> parts) {
  return concatenated_parts<FStringValue>(std::move(parts), "Use `FStringValue::single` to create single-part f-strings");
}

std::span<const FStringPart> FStringValue::parts() const { return parts_of<FStringPart>(inner); }

TStringValue TStringValue::single(TString part) { return single_part<TStringValue>(std::move(part)); }

TStringValue TStringValue::concatenated(ThinList<TString> parts) {
  return concatenated_parts<TStringValue>(std::move(parts), "Use `TStringValue::single` to create single-part t-strings");
}

std::span<const TString> TStringValue::parts() const { return parts_of<TString>(inner); }

}  // namespace vesk
