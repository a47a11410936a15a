// Dumping documents one element per line.
#include "vesk_formatter/document_dump.h"

#include <vector>

#include "vesk_unicode/debug_quote.h"

namespace vesk {
namespace {

// Renders format elements as readable lines. The document walk keeps its own stack of element
// lists and asks for one line of text per element; tags go on to a helper that adds the payload
// their kind carries. The name tables are indexed by enum value, so their entries must stay in the
// order of the enumerators.
constexpr std::string_view kLineModes[] = {"SpaceOrBreak", "Soft", "Hard", "Empty"};
constexpr std::string_view kGroupModes[] = {"Flat", "Expand", "ExpandedByContent"};
constexpr std::string_view kPrintModes[] = {"Flat", "Expanded"};

std::string condition_text(Condition c) {
  std::string out = c.group == GroupId::None ? std::string("enclosing") : group_id_text(c.group);
  out += ' ';
  // The mask keeps the index inside the two-entry table whatever the mode holds.
  out += kPrintModes[static_cast<int>(c.mode) & 1];
  return out;
}

std::string width_text(TextWidth width) {
  return width.is_spans_lines() ? std::string("spans lines") : "width " + std::to_string(width.width());
}

std::string tag_text(const FormatElement& e) {
  const std::string name(tag_kind_name(e.tag_kind()));
  // End tags return here, so the payload accessors below are read for start tags only.
  if (e.is_end_tag()) return "End" + name;
  std::string out = "Start" + name;
  switch (e.tag_kind()) {
    case TagKind::Align:
      return out + "(" + std::to_string(e.align_count()) + ")";
    case TagKind::Dedent:
      return out + (e.dedent_mode() == DedentMode::ToRoot ? "(ToRoot)" : "(OneLevel)");
    case TagKind::Group:
      return out + "(" + (e.group_id() == GroupId::None ? std::string("-") : group_id_text(e.group_id())) + ", " +
             std::string(kGroupModes[static_cast<int>(e.group_mode()) % 3]) + ")";
    case TagKind::ConditionalGroup:
      return out + "(" + condition_text(e.condition()) + ", " +
             std::string(kGroupModes[static_cast<int>(e.group_mode()) % 3]) + ")";
    case TagKind::ConditionalContent:
      return out + "(" + condition_text(e.condition()) + ")";
    case TagKind::IndentIfGroupBreaks:
    case TagKind::BestFitParenthesize:
      return out + "(" + group_id_text(e.group_id()) + ")";
    case TagKind::LineSuffix:
      return out + "(" + std::to_string(e.reserved_width()) + ")";
    case TagKind::Verbatim:
      return out + "(" + std::to_string(e.verbatim_kind()) + ", " + std::to_string(e.verbatim_length()) + ")";
    case TagKind::Labelled:
      return out + "(" + std::to_string(e.label()) + ")";
    case TagKind::FitsExpanded: {
      const auto condition = e.fits_expanded_condition();
      // Without a condition the tag prints "always"; with one, its group and mode.
      return out + "(" + (condition ? condition_text(*condition) : std::string("always")) +
             (e.propagate_expand() ? ", propagate" : "") + ")";
    }
    default:
      return out;
  }
}

}  // namespace

std::string element_debug_text(const FormatElement& e, std::string_view source) {
  switch (e.kind()) {
    case ElementKind::Space:
      return "Space";
    case ElementKind::Line:
      return "Line(" + std::string(kLineModes[static_cast<int>(e.line_mode()) & 3]) + ")";
    case ElementKind::ExpandEnclosing:
      return "ExpandEnclosing";
    case ElementKind::SourceMarker:
      return "SourceMarker(" + std::to_string(e.source_offset()) + ")";
    case ElementKind::StaticText: {
      std::string out = "StaticText(";
      append_debug_quoted(out, e.text());
      return out + ")";
    }
    case ElementKind::OwnedText: {
      std::string out = "OwnedText(";
      append_debug_quoted(out, e.text());
      return out + ", " + width_text(e.width()) + ")";
    }
    case ElementKind::SourceCodeSlice: {
      std::string out = debug_text(e.slice());
      // Inserts the width before the last character of the slice's text, which keeps that
      // character at the end. The text must not be empty, or the position would wrap and `insert`
      // would throw.
      out.insert(out.size() - 1, ", " + width_text(e.width()));
      // A slice that ends beyond `source` is printed without its text, which also covers callers
      // that pass no source.
      if (e.slice().end <= source.size()) {
        out += ' ';
        append_debug_quoted(out, source_code_slice_text(e.slice(), source));
      }
      return out;
    }
    case ElementKind::FlushLineSuffixes:
      return "FlushLineSuffixes";
    case ElementKind::Shared:
      return "Shared";
    case ElementKind::BestFitting:
      return e.best_fitting_mode() == BestFittingMode::EveryLineFits ? "BestFitting(EveryLineFits)"
                                                                      : "BestFitting(FirstLineFits)";
    case ElementKind::Tag:
      return tag_text(e);
  }
  return "Unknown";
}

std::string dump_document(std::span<const FormatElement> document, std::string_view source) {
  // A list being walked; `next` indexes its first unread element, so the walk resumes there once a
  // nested list is done.
  struct Level {
    std::span<const FormatElement> elements;
    size_t next;
    size_t indent;  // of the line that opened it
  };
  std::string out;
  std::vector<Level> stack{{document, 0, 0}};
  size_t indent = 0;
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.elements.size()) {
      // Copied before the pop, which destroys the entry `level` refers to.
      const size_t opened_at = level.indent;
      stack.pop_back();
      // The outermost list has no opening line, so it gets no closing bracket.
      if (!stack.empty()) {
        // Restoring the saved value, not subtracting 2, keeps unbalanced tags inside the list from
        // shifting the lines after it.
        indent = opened_at;
        out.append(indent, ' ');
        out += "]\n";
      }
      continue;
    }
    const FormatElement& e = level.elements[level.next++];
    // Stepping back before printing lines an end tag up with its start tag. The check keeps a
    // surplus end tag from wrapping the unsigned indent.
    if (e.is_end_tag() && indent >= 2) indent -= 2;
    out.append(indent, ' ');
    out += element_debug_text(e, source);
    if (e.is(ElementKind::Shared) || e.is(ElementKind::BestFitting)) {
      out += " [\n";
      // The push may reallocate the stack and leave `level` dangling, so the loop fetches it
      // again. A list opened at indent 2 saves 2, prints its content at 4 and its bracket at 2.
      stack.push_back({e.is(ElementKind::Shared) ? e.shared_elements() : e.variants(), 0, indent});
      indent += 2;
      continue;
    }
    out += '\n';
    if (e.is_start_tag()) indent += 2;
  }
  return out;
}

}  // namespace vesk
