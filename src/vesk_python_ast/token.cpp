// Names and display texts of the token kinds, and the flag debug text.
#include "vesk_python_ast/token.h"

namespace vesk {
namespace {

#include "vesk_python_ast/token_texts.inc"

}  // namespace

// The kind's number is the index, with no bounds check, so the table needs one entry per kind in
// enum order; adding or moving a kind means changing both together.
std::string_view debug_name(PyTokenKind kind) { return kDebugNames[static_cast<uint8_t>(kind)]; }

std::string_view display_text(PyTokenKind kind) { return kDisplayTexts[static_cast<uint8_t>(kind)]; }

std::string debug_text(TokenFlags flags) {
  // Names come out in this order, and `RAW_STRING` must stay last: placed before its two halves,
  // it would mark both bits as named and suppress them.
  static constexpr struct {
    uint16_t bits;
    std::string_view name;
  } kNames[] = {
      {TokenFlags::DOUBLE_QUOTES, "DOUBLE_QUOTES"},
      {TokenFlags::TRIPLE_QUOTED_STRING, "TRIPLE_QUOTED_STRING"},
      {TokenFlags::UNICODE_STRING, "UNICODE_STRING"},
      {TokenFlags::BYTE_STRING, "BYTE_STRING"},
      {TokenFlags::F_STRING, "F_STRING"},
      {TokenFlags::T_STRING, "T_STRING"},
      {TokenFlags::RAW_STRING_LOWERCASE, "RAW_STRING_LOWERCASE"},
      {TokenFlags::RAW_STRING_UPPERCASE, "RAW_STRING_UPPERCASE"},
      {TokenFlags::UNCLOSED_STRING, "UNCLOSED_STRING"},
      {TokenFlags::NON_ASCII_NAME, "NON_ASCII_NAME"},
      {TokenFlags::RAW_STRING, "RAW_STRING"},
  };
  std::string out;
  uint16_t named = 0;
  for (const auto& [bits, name] : kNames) {
    // With bits 0x0C1, `named` reaches 0x0C1 once both raw halves are written, so `RAW_STRING`
    // (0x0C0) is skipped.
    if (!flags.contains(bits) || (named & bits) == bits) continue;
    named |= bits;
    if (!out.empty()) out += " | ";
    out += name;
  }
  return out;
}

std::string debug_text(const PyToken& token) {
  std::string out(debug_name(token.kind));
  out += ' ';
  text_range_debug(token.range, out);
  if (token.flags.bits != 0) {
    out += " (flags = ";
    out += debug_text(token.flags);
    out += ')';
  }
  return out;
}

}  // namespace vesk
