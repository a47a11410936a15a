// The event scanner under `transform_html`: reads HTML as a stream of markup
// events (text, tags, comments, CDATA, doctypes, processing instructions)
// whose slices point into the input, with the strict errors of an XML-style
// tokenizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo::html {

enum class HtmlEventKind : uint8_t {
  kText,           // a run of bytes without markup; references are text too
  kStartTag,       // <name ...>
  kEmptyElement,   // <name .../>
  kEndTag,         // </name>
  kComment,        // <!--...-->
  kCData,          // <![CDATA[...]]>
  kDoctype,        // <!DOCTYPE ...>, any case
  kProcessingInstruction,  // <?...?>, XML declarations included
  kEnd,            // the end of the input; returned for every later call too
};

/// One event. Every view points into the scanned input.
struct HtmlEvent {
  HtmlEventKind kind = HtmlEventKind::kEnd;
  /// The event's bytes as written, from its first byte to its last.
  std::string_view raw;
  /// What the event carries:
  /// - text: the bytes, unchanged (same as `raw`);
  /// - start tag: the bytes between `<` and `>`; empty element: the same
  ///   without the closing `/`;
  /// - end tag: its name, the bytes between `</` and `>` less trailing
  ///   whitespace;
  /// - comment, CDATA, processing instruction: the bytes between the opening
  ///   and closing delimiters;
  /// - doctype: the bytes after the keyword and the whitespace that follows
  ///   it, up to the closing `>`.
  std::string_view content;
  /// Start tag, empty element and end tag: the element name (for a start tag
  /// the content up to its first whitespace).
  std::string_view name;
};

enum class HtmlScanErrorKind : uint8_t {
  kProcessingInstructionNotClosed,
  kCommentNotClosed,
  kDoctypeNotClosed,
  kCDataNotClosed,
  kTagNotClosed,
  kUnknownMarkup,
  kDoctypeWithoutName,
  kUnmatchedEndTag,   // `found`: the end tag's name
  kMismatchedEndTag,  // `expected`: the innermost open name; `found`: the end tag's name
};

/// Why the input could not be read. The views point into the input.
struct HtmlScanError {
  HtmlScanErrorKind kind;
  std::string_view expected;
  std::string_view found;

  /// The error's text, e.g. "syntax error: tag not closed: `>` not found
  /// before end of input"; a tag name it echoes shows at most
  /// `vesk::kQuotedCharacters` characters.
  std::string message() const;
};

/// Reads one input text event by event.
///
/// Markup: a `<` followed by an ASCII letter, `/`, `!` or `?` opens it; any
/// other `<` is text, as HTML reads it. `<!--` runs to the next `-->`;
/// `<![CDATA[` (exact case) to the next `]]>`; `<!DOCTYPE` (any case) to the
/// `>` that balances it, each `<` inside asking for one more `>`; `<?` to the
/// next `?>`; `</` to the next `>`; a start tag to the first `>` outside a
/// single- or double-quoted run. A start tag is an empty element when a `/`
/// stands right before its `>` and does not end an unquoted attribute value
/// (`<a href=/x/>` is a start tag). Everything else is text. A UTF-8 byte
/// order mark at the very start gives no event.
///
/// Raw text: after a start tag (not an empty element) of script, style,
/// textarea or title, everything up to that element's own end tag (ASCII
/// case-insensitively, see `find_raw_text_close`) is one text event, and the
/// rest of the input when there is no such end tag.
///
/// End tags: the scanner keeps the names of the open start tags (void ones
/// included). An end tag closes the innermost one; when none is open it is an
/// error; with `check_end_names` its name must equal the innermost one ASCII
/// case-insensitively (`</P>` closes `<p>`).
///
/// After an error the scanner must not be called again.
class HtmlScanner {
 public:
  /// Scans `html`, which must outlive the scanner and its events.
  HtmlScanner(std::string_view html, bool check_end_names);

  /// The next event, an event of kind kEnd at the end of the input, or the
  /// error that stops the scan.
  std::expected<HtmlEvent, HtmlScanError> next();

 private:
  std::expected<HtmlEvent, HtmlScanError> read_markup();
  std::expected<HtmlEvent, HtmlScanError> read_bang();
  std::expected<HtmlEvent, HtmlScanError> read_end_tag();
  std::expected<HtmlEvent, HtmlScanError> read_start_tag();
  HtmlEvent make(HtmlEventKind kind, size_t end, std::string_view content);

  std::string_view html_;
  size_t pos_ = 0;           // the first byte not yet read
  size_t tag_start_ = 0;     // the `<` of the markup being read
  bool check_end_names_;
  std::string_view raw_text_element_;  // set when a raw-text body comes next
  std::vector<std::string_view> open_;  // names of the open start tags
};

/// Whether `attributes`, the part of a start tag after its name, ends inside
/// an unquoted attribute value (or just after an `=`, where one begins), as
/// the HTML tokenizer's attribute states read it: a `/` written next would
/// be read as part of the value.
bool ends_in_unquoted_value(std::string_view attributes);

/// The outcome of looking an attribute up in a tag.
enum class AttributeLookupStatus : uint8_t {
  kAbsent,    // no attribute has that key
  kFound,     // the first attribute with that key has a quoted value
  kUnusable,  // the first attribute with that key has no `=` or an unquoted value
};

struct AttributeLookup {
  AttributeLookupStatus status = AttributeLookupStatus::kAbsent;
  /// The raw bytes between the quotes when found.
  std::string_view value;
};

/// Looks up `key` (exact bytes) among `attributes`, the part of a tag's
/// content after its name, read in strict form: each attribute is a key
/// running to whitespace or `=`, then `=` and a value in `"` or `'`, with
/// optional whitespace around the `=`. The first attribute with that key
/// decides: later ones would be repeats.
AttributeLookup find_attribute(std::string_view attributes, std::string_view key);

}  // namespace tolvo::html
