// The span check of the planner and the debug text of its plan.
#include "tolvo_template_formatter/char_boundary.h"
#include "tolvo_template_formatter/source_inventory.h"
#include "vesk_support/hex_digit.h"

namespace tolvo::template_formatter {
namespace {

// Whether `content` lies at [start, end) of `text` on character boundaries.
// A token's text is most often a view of those very bytes, which need no
// comparing.
bool spells(std::string_view text, uint64_t start, uint64_t end, std::string_view content) {
  // is_char_boundary also turns down an offset past the end, so once this passes, substr cannot
  // throw. Testing start <= end first keeps end - start from wrapping.
  if (!(start <= end && is_char_boundary(text, start) && is_char_boundary(text, end) && end - start == content.size()))
    return false;
  const std::string_view spelled = text.substr(start, end - start);
  // The sizes are already equal here, so the same data pointer means the same bytes and the
  // comparison is skipped.
  return spelled.data() == content.data() || spelled == content;
}

// Writes a half-open span in decimal, so start 12 and end 17 give 12..17; every span in the debug
// text goes through here.
void append_span(std::string& out, uint64_t start, uint64_t end) {
  out.append(std::to_string(start)).append("..").append(std::to_string(end));
}

// `text` in double quotes with quotes, backslashes and control characters
// escaped, so that every record stays on one line.
void append_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    // Bytes from 0x80 up would be negative in a signed char and pass the < 0x20 test. The unsigned
    // copy keeps UTF-8 sequences out of the escape branch, and they are written as they stand.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (c == '\n') {
      out.append("\\n");
    } else if (c == '\r') {
      out.append("\\r");
    } else if (c == '\t') {
      out.append("\\t");
    } else if (byte < 0x20 || byte == 0x7f) {
      // High four bits first, then the low four, two digits in every case: byte 0x07 becomes \x07.
      // append returns the string, which is why push_back can be chained to it.
      out.append("\\x").push_back(vesk::hex_digit(byte >> 4));
      out.push_back(vesk::hex_digit(byte & 15));
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

// One line for the tag itself, then one line per item indented by two spaces, in the order the
// items are stored. Optional parts are left out when unset, so their absence also shows up when
// two texts are compared.
void append_start_tag(std::string& out, const StartTagLayout& tag) {
  out.append("start_tag ");
  append_span(out, tag.tag_start, tag.tag_end);
  out.append(" name ");
  append_span(out, tag.name_start, tag.name_end);
  out.append(" delimiter ");
  append_span(out, tag.delimiter_start, tag.delimiter_end);
  out.append(" column ").append(std::to_string(tag.column));
  if (tag.breaks_beside_expression) out.append(" broken beside expression");
  if (tag.empty_body) {
    out.append(" empty_body ");
    append_span(out, tag.empty_body->first, tag.empty_body->second);
  }
  out.push_back('\n');
  for (const StartTagItem& item : tag.items) {
    // has_value has three states, so it is compared with kComment and not tested as a bool: a
    // comment's 2 would otherwise count as true and print its unused key span.
    if (item.has_value == StartTagItem::kComment) {
      out.append("  comment ");
      append_span(out, item.start, item.end);
    } else {
      out.append("  attribute ");
      append_span(out, item.start, item.end);
      out.append(" key ");
      append_span(out, item.key_start, item.key_end);
      // A boolean attribute has no value span; its zeros are not printed, so it cannot be mistaken
      // for a value at 0..0.
      if (item.has_value == 1) {
        out.append(" value ");
        append_span(out, item.value_start, item.value_end);
      }
    }
    out.push_back('\n');
  }
}

}  // namespace

// Token offsets count from the start of local_source, so the same token sits base bytes further on
// in source. With base 40, a token at 3..8 must spell its content at 3..8 of the local text and at
// 43..48 of the whole text.
std::expected<void, TemplateFormatFailure> check_token_span_in_full(const PlanScope& scope,
                                                                    const template_parser::Token& token,
                                                                    std::string_view label) {
  const uint64_t start = token.start_index;
  const uint64_t end = token.end_index;
  // In the document's own scope both texts are one.
  const bool one_text = scope.base == 0 && scope.local_source.data() == scope.source.data() &&
                        scope.local_source.size() == scope.source.size();
  // When both views are the same bytes the second comparison could only repeat the first, so it is
  // skipped. In any other scope both must hold, because later edits use the shifted offsets on the
  // whole text.
  if (spells(scope.local_source, start, end, token.content) &&
      (one_text || spells(scope.source, start + scope.base, end + scope.base, token.content)))
    return {};
  // The message is put together only on the failing path, so a passing token costs no allocation.
  std::string message(label);
  message.append(" span does not match its source content");
  // The range is reported in offsets of the whole text, not of the local one, so a caller need not
  // know which nested text the token came from.
  return std::unexpected(TemplateFormatFailure{std::pair{start + scope.base, end + scope.base}, std::move(message),
                                               std::nullopt, TemplateFormatErrorKind::SourceSpan});
}

// Records are printed in their stored order and nothing is sorted here, so inventories holding the
// same records in another order give different texts. An empty inventory gives an empty string.
std::string source_inventory_debug(const SourceInventory& inventory) {
  std::string out;
  for (const StartTagLayout& tag : inventory.start_tags) append_start_tag(out, tag);
  for (const LineBreakGap& gap : inventory.line_breaks) {
    out.append("line_break ");
    append_span(out, gap.start, gap.end);
    out.append(" indent ").append(std::to_string(gap.indent)).push_back('\n');
  }
  for (const Replacement& replacement : inventory.replacements) {
    out.append("replacement ");
    append_span(out, replacement.start, replacement.end);
    out.push_back(' ');
    // Quoting keeps a replacement that contains line breaks on one line, and makes leading or
    // trailing spaces visible.
    append_quoted(out, replacement.text);
    out.push_back('\n');
  }
  for (const ProtectedRange& range : inventory.protected_ranges) {
    out.append("protected ");
    append_span(out, range.start, range.end);
    out.append(" skip ").append(std::to_string(range.skip)).push_back('\n');
  }
  for (const EmbeddedBody& body : inventory.embedded_bodies) {
    out.append("embedded ");
    append_span(out, body.start, body.end);
    out.append(" column ").append(std::to_string(body.column));
    out.append(body.variant == EmbeddedVariant::Script ? " script" : " style");
    // Languages, like the comment kinds and associations below, are printed as the enumerators'
    // numeric values; reordering one of those enums changes the text that tests compare.
    out.append(" language ").append(std::to_string(static_cast<unsigned>(body.language)));
    out.append(body.has_interpolation ? " interpolation\n" : "\n");
  }
  for (const std::string& body : inventory.verbatim_bodies) {
    out.append("verbatim ");
    append_quoted(out, body);
    out.push_back('\n');
  }
  for (const auto& [key, entry] : inventory.comments.rows()) {
    out.append("comment ");
    append_span(out, key.start, key.end);
    out.append(" kind ").append(std::to_string(static_cast<unsigned>(key.kind)));
    out.append(" association ").append(std::to_string(static_cast<unsigned>(entry.association)));
    // Scope and target are independent of each other: either, both or neither may follow the
    // association.
    if (entry.scope) {
      out.append(" scope ");
      append_span(out, entry.scope->first, entry.scope->second);
    }
    if (entry.target) {
      out.append(" target ");
      append_span(out, entry.target->first, entry.target->second);
    }
    out.push_back(' ');
    append_quoted(out, entry.text);
    out.push_back('\n');
  }
  return out;
}

}  // namespace tolvo::template_formatter
