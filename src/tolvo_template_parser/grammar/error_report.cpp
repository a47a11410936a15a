// ErrorReport: placing an error in its text and rendering it.
#include "tolvo_template_parser/grammar/error_report.h"

#include <algorithm>

#include "vesk_source_file/line_index.h"
#include "vesk_support/bounded_quote.h"
#include "vesk_support/stop.h"

namespace tolvo::peg {
namespace {

bool is_line_break(char c) { return c == '\n' || c == '\r'; }

/// Line and column of `offset` the way errors count them (see
/// `ErrorReport::start_line_col`). O(offset): an error is placed once.
vesk::LineCol error_line_col(std::string_view text, TextSize offset) {
  const vesk::LineCol at = vesk::line_col_at(text, offset);
  if (offset > 0 && offset < text.size() && text[offset - 1] == '\r' && text[offset] == '\n') return {at.line + 1, 1};
  return at;
}

/// The line holding byte `offset`: from after the last LF before it to after
/// the first LF at or after it (the LF included), or to the end.
std::string_view line_at(std::string_view text, TextSize offset) {
  size_t last_nl = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
  size_t start = last_nl == std::string_view::npos ? 0 : last_nl + 1;
  size_t nl = text.find('\n', offset);
  size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
  return text.substr(start, end - start);
}

std::string without_line_breaks(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (char c : line)
    if (!is_line_break(c)) out.push_back(c);
  return out;
}

std::string with_visible_line_breaks(std::string_view line) {
  std::string out;
  out.reserve(line.size() + 4);
  for (char c : line) {
    if (c == '\r')
      out += "\u240D";
    else if (c == '\n')
      out += "\u240A";
    else
      out.push_back(c);
  }
  return out;
}

std::string decimal(uint32_t n) { return std::to_string(n); }

std::string right_aligned(uint32_t n, size_t width) {
  std::string digits = decimal(n);
  if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
  return digits;
}

/// Keeps in `report.line` only its excerpt around the start column.
void keep_excerpt_of_line(ErrorReport& report) {
  uint32_t column = report.start_line_col.column;
  vesk::LineExcerpt excerpt = vesk::line_excerpt(report.line, column > 0 ? column - 1 : 0);
  report.line = std::move(excerpt.text);
  report.line_first_kept = static_cast<uint32_t>(excerpt.first_kept);
  report.line_kept = static_cast<uint32_t>(excerpt.kept);
  report.line_head_cut = excerpt.head_cut;
  report.line_tail_cut = excerpt.tail_cut;
}

/// Keeps in `report.continued_line` the excerpt of a span's last line
/// `last_line` around its end column.
void keep_excerpt_of_last_line(ErrorReport& report, std::string last_line) {
  const uint32_t column = report.end_line_col.column;
  vesk::LineExcerpt excerpt = vesk::line_excerpt(last_line, column > 0 ? column - 1 : 0);
  report.continued_line = std::move(excerpt.text);
  report.continued_first_kept = static_cast<uint32_t>(excerpt.first_kept);
  report.continued_kept = static_cast<uint32_t>(excerpt.kept);
  report.continued_head_cut = excerpt.head_cut;
  report.continued_tail_cut = excerpt.tail_cut;
}

/// The underline: blanks up to the start column (a tab where the line has
/// one), then "^---" for a position or "^", dashes and "^" for a span. On an
/// excerpt, the columns are those of the excerpt: a column past its cut tail
/// stands on the tail's "…". A span over several lines has its end column
/// on its last line, whose excerpt places it.
std::string underline(const ErrorReport& report) {
  uint32_t start = report.start_line_col.column;
  uint32_t end = report.end_line_col.column;
  vesk::LineExcerpt first_line;
  first_line.first_kept = report.line_first_kept;
  first_line.kept = report.line_kept;
  first_line.head_cut = report.line_head_cut;
  first_line.tail_cut = report.line_tail_cut;
  vesk::LineExcerpt last_line = first_line;
  if (report.continued_line) {
    last_line.first_kept = report.continued_first_kept;
    last_line.kept = report.continued_kept;
    last_line.head_cut = report.continued_head_cut;
    last_line.tail_cut = report.continued_tail_cut;
  }
  const vesk::LineExcerpt* start_shown = &first_line;
  const vesk::LineExcerpt* end_shown = &last_line;
  if (report.is_span && start > end) {
    std::swap(start, end);
    std::swap(start_shown, end_shown);
    start = start > 0 ? start - 1 : 0;
    end += 1;
  }
  // Columns are 1-based; a column of 0 (before the line) stays 0. The end of
  // a span is exclusive: past the excerpt it stands right after the tail's
  // "…", so that the closing "^" falls under it.
  auto shown_start = [](const vesk::LineExcerpt& shown, uint32_t column) -> uint32_t {
    return column == 0 ? 0 : static_cast<uint32_t>(shown.shown_column(column - 1)) + 1;
  };
  auto shown_end = [](const vesk::LineExcerpt& shown, uint32_t column) -> uint32_t {
    if (column == 0) return 0;
    if (shown.tail_cut && column - 1 >= shown.first_kept + shown.kept)
      return static_cast<uint32_t>(shown.shown_column(column - 1)) + 2;
    return static_cast<uint32_t>(shown.shown_column(column - 1)) + 1;
  };
  start = shown_start(*start_shown, start);
  end = shown_end(*end_shown, end);
  uint32_t blanks = start > 0 ? start - 1 : 0;
  std::string out;
  std::string_view line = report.line;
  for (size_t i = 0; i < line.size() && blanks > 0; ++i) {
    auto byte = static_cast<unsigned char>(line[i]);
    if ((byte & 0xC0) == 0x80) continue;
    out.push_back(line[i] == '\t' ? '\t' : ' ');
    --blanks;
  }
  if (!report.is_span) return out + "^---";
  out.push_back('^');
  if (end > start && end - start > 1) {
    out.append(end - start - 2, '-');
    out.push_back('^');
  }
  return out;
}

}  // namespace

ErrorReport report_at_position(std::string_view text, TextSize position, std::string message) {
  VESK_ASSERT(position <= text.size());
  ErrorReport report;
  report.start = report.end = position;
  report.start_line_col = report.end_line_col = error_line_col(text, position);
  std::string_view line = line_at(text, position);
  bool visible = position < text.size() && is_line_break(text[position]);
  report.line = visible ? with_visible_line_breaks(line) : without_line_breaks(line);
  keep_excerpt_of_line(report);
  report.message = std::move(message);
  return report;
}

ErrorReport report_at_span(std::string_view text, TextSize start, TextSize end, std::string message) {
  VESK_ASSERT(start <= end && end <= text.size());
  ErrorReport report;
  report.start = start;
  report.end = end;
  report.is_span = true;
  report.start_line_col = error_line_col(text, start);
  report.end_line_col = error_line_col(text, end);
  bool empty = start == end;
  if (!empty && text[end - 1] == '\n') {
    TextSize line_break = end - 1;
    if (line_break > start && text[line_break - 1] == '\r') --line_break;
    vesk::LineCol at = error_line_col(text, line_break);
    report.end_line_col = {at.line, at.column + 1};
  }
  bool visible = !empty && (is_line_break(text[start]) || is_line_break(text[end - 1]));
  std::string_view line = line_at(text, start);
  report.line = visible ? with_visible_line_breaks(line) : without_line_breaks(line);
  keep_excerpt_of_line(report);
  if (!empty) {
    // The span's last character starts at its last byte that is not a
    // continuation byte; a line break before it makes the span multi-line.
    TextSize last = end - 1;
    while (last > start && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
    if (text.substr(start, last - start).find('\n') != std::string_view::npos) {
      std::string_view last_line = line_at(text, last);
      keep_excerpt_of_last_line(report,
                                visible ? std::string(last_line) : with_visible_line_breaks(last_line));
    }
  }
  report.message = std::move(message);
  return report;
}

std::string render_report(const ErrorReport& report) {
  uint32_t start_line = report.start_line_col.line;
  uint32_t end_line = report.end_line_col.line;
  size_t width = decimal(std::max(start_line, end_line)).size();
  std::string spacing(width, ' ');
  std::string out = spacing + "--> " + decimal(start_line) + ":" + decimal(report.start_line_col.column) + "\n";
  out += spacing + " |\n";
  if (report.continued_line) {
    out += right_aligned(start_line, width) + " | " + report.line + "\n";
    if (end_line > start_line && end_line - start_line > 1) out += spacing + " | ...\n";
    out += right_aligned(end_line, width) + " | " + *report.continued_line + "\n";
  } else {
    out += decimal(start_line) + " | " + report.line + "\n";
  }
  out += spacing + " | " + underline(report) + "\n";
  out += spacing + " |\n";
  out += spacing + " = " + report.message;
  return out;
}

}  // namespace tolvo::peg
