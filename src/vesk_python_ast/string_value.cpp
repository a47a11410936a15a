// Value records of string-like literals and the lazily joined string value.
#include "vesk_python_ast/string_value.h"

#include <string>

#include "vesk_python_ast/expr.h"

namespace vesk {
namespace {

constexpr uintptr_t kBuilding = 1;

bool is_char_boundary(std::string_view text, uint32_t offset) {
  return offset == text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

}  // namespace

DebugText::DebugText(std::string_view text, uint32_t leading_end, uint32_t expression_end)
    : text_(text), leading_end_(leading_end), expression_end_(expression_end) {
  VESK_ASSERT(leading_end <= expression_end && expression_end <= text.size());
  VESK_ASSERT(is_char_boundary(text, leading_end) && is_char_boundary(text, expression_end));
}

ConcatenatedStringLiteral::ConcatenatedStringLiteral(ThinList<StringLiteral> strings) : strings_(std::move(strings)) {
  if (strings_.size() <= 1) stop("assertion failed: strings.len() > 1");
}

ConcatenatedStringLiteral::ConcatenatedStringLiteral(ConcatenatedStringLiteral&& other) noexcept
    : strings_(std::move(other.strings_)),
      joined_(other.joined_.exchange(0, std::memory_order_acq_rel)) {}

ConcatenatedStringLiteral& ConcatenatedStringLiteral::operator=(ConcatenatedStringLiteral&& other) noexcept {
  if (this != &other) {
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

std::string_view ConcatenatedStringLiteral::value() const {
  uintptr_t state = joined_.load(std::memory_order_acquire);
  if (state > kBuilding) return *reinterpret_cast<const std::string*>(state);
  uintptr_t expected = 0;
  if (joined_.compare_exchange_strong(expected, kBuilding, std::memory_order_acq_rel)) {
    size_t total = 0;
    for (const StringLiteral& part : strings_) total += part.value.size();
    auto* text = new std::string;
    text->reserve(total);
    for (const StringLiteral& part : strings_) text->append(part.value.view());
    joined_.store(reinterpret_cast<uintptr_t>(text), std::memory_order_release);
    joined_.notify_all();
    return *text;
  }
  // Another thread is building the text: wait until it is stored.
  state = expected;
  while (state == kBuilding) {
    joined_.wait(kBuilding, std::memory_order_acquire);
    state = joined_.load(std::memory_order_acquire);
  }
  return *reinterpret_cast<const std::string*>(state);
}

StringLiteralValue StringLiteralValue::single(StringLiteral part) {
  return {std::variant<StringLiteral, ConcatenatedStringLiteral>(std::in_place_index<0>, std::move(part))};
}

StringLiteralValue StringLiteralValue::concatenated(ThinList<StringLiteral> parts) {
  if (parts.size() <= 1) stop("Use `StringLiteralValue::single` to create single-part strings");
  return {std::variant<StringLiteral, ConcatenatedStringLiteral>(std::in_place_index<1>, std::move(parts))};
}

std::span<const StringLiteral> StringLiteralValue::parts() const {
  if (const auto* one = std::get_if<0>(&inner)) return {one, 1};
  return std::get<1>(inner).strings().span();
}

std::string_view StringLiteralValue::to_str() const {
  if (const auto* one = std::get_if<0>(&inner)) return one->value.view();
  return std::get<1>(inner).value();
}

BytesLiteralValue BytesLiteralValue::single(BytesLiteral part) {
  return {std::variant<BytesLiteral, ThinList<BytesLiteral>>(std::in_place_index<0>, std::move(part))};
}

BytesLiteralValue BytesLiteralValue::concatenated(ThinList<BytesLiteral> parts) {
  if (parts.size() <= 1) stop("Use `BytesLiteralValue::single` to create single-part bytestrings");
  return {std::variant<BytesLiteral, ThinList<BytesLiteral>>(std::in_place_index<1>, std::move(parts))};
}

std::span<const BytesLiteral> BytesLiteralValue::parts() const {
  if (const auto* one = std::get_if<0>(&inner)) return {one, 1};
  return std::get<1>(inner).span();
}

FStringValue FStringValue::single(FStringPart part) {
  return {std::variant<FStringPart, ThinList<FStringPart>>(std::in_place_index<0>, std::move(part))};
}

FStringValue FStringValue::concatenated(ThinList<FStringPart> parts) {
  if (parts.size() <= 1) stop("Use `FStringValue::single` to create single-part f-strings");
  return {std::variant<FStringPart, ThinList<FStringPart>>(std::in_place_index<1>, std::move(parts))};
}

std::span<const FStringPart> FStringValue::parts() const {
  if (const auto* one = std::get_if<0>(&inner)) return {one, 1};
  return std::get<1>(inner).span();
}

TStringValue TStringValue::single(TString part) {
  return {std::variant<TString, ThinList<TString>>(std::in_place_index<0>, std::move(part))};
}

TStringValue TStringValue::concatenated(ThinList<TString> parts) {
  if (parts.size() <= 1) stop("Use `TStringValue::single` to create single-part t-strings");
  return {std::variant<TString, ThinList<TString>>(std::in_place_index<1>, std::move(parts))};
}

std::span<const TString> TStringValue::parts() const {
  if (const auto* one = std::get_if<0>(&inner)) return {one, 1};
  return std::get<1>(inner).span();
}

}  // namespace vesk
