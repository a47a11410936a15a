// TemplateParseError: its texts and its placement in the source.
#include "tolvo_template_parser/parse_error.h"

#include <limits>

#include "vesk_support/stop.h"

namespace tolvo::template_parser {
namespace {

// Places errors found in a parsed text in the complete source and gives their texts. The placing
// functions move and check their offsets first, then build a Syntax error if these fit the source,
// else a Value error, so a bad offset loses the place but keeps the message. A UTF-8 byte of the
// form 10xxxxxx lies inside a character: in a source holding only "é" (C3 A9), offsets 0 and 2
// pass and 1 fails.
bool is_char_boundary(std::string_view source, TextSize offset) {
  if (offset == source.size()) return true;
  return offset < source.size() && (static_cast<unsigned char>(source[offset]) & 0xC0) != 0x80;
}

}  // namespace

const peg::ErrorReport& TemplateParseError::report() const {
  // Tested before `std::get`, which would throw `std::bad_variant_access` for a Value error.
  if (!is_syntax()) vesk::stop("a Value error has no place in the source");
  return std::get<peg::ErrorReport>(error_);
}

const std::string& TemplateParseError::message() const {
  return is_syntax() ? std::get<peg::ErrorReport>(error_).message : std::get<std::string>(error_);
}

std::string TemplateParseError::rendered() const {
  return is_syntax() ? peg::render_report(std::get<peg::ErrorReport>(error_)) : std::get<std::string>(error_);
}

TemplateParseError error_at_position(std::string_view source, TextSize byte_offset, TextSize relative,
                                     std::string message) {
  TextSize at = saturating_offset(relative, byte_offset);
  if (!is_char_boundary(source, at)) return TemplateParseError::value(std::move(message));
  return TemplateParseError::syntax(peg::report_at_position(source, at, std::move(message)));
}

TemplateParseError error_at_span(std::string_view source, TextSize byte_offset, TextSize relative_start,
                                 TextSize relative_end, std::string message) {
  TextSize start = saturating_offset(relative_start, byte_offset);
  TextSize end = saturating_offset(relative_end, byte_offset);
  // An empty span (start equal to end) passes. The order is checked after the move, so two ends
  // that both saturate count as equal and are left to the boundary test.
  if (start > end || !is_char_boundary(source, start) || !is_char_boundary(source, end))
    return TemplateParseError::value(std::move(message));
  return TemplateParseError::syntax(peg::report_at_span(source, start, end, std::move(message)));
}

TemplateParseError error_at_source_range(std::string_view source, uint64_t start, uint64_t end, std::string message) {
  // Ranges past the largest offset cannot lie in a source; they are still
  // errors, only without a place.
  constexpr uint64_t kMax = std::numeric_limits<TextSize>::max();
  if (start > kMax || end > kMax) return TemplateParseError::value(std::move(message));
  // The check above makes both casts lossless, and the shift of 0 leaves the range where it is.
  return error_at_span(source, 0, static_cast<TextSize>(start), static_cast<TextSize>(end), std::move(message));
}

}  // namespace tolvo::template_parser
