// The event scanner under `transform_html`.
#include "tolvo_html_transform/html_scanner.h"

#include <algorithm>
#include <cstring>

#include "tolvo_html_transform/html_syntax.h"
#include "vesk_support/bounded_quote.h"

namespace tolvo::html {
namespace {

// Cuts an HTML string into events that the caller pulls one at a time with next(). Plain text is
// handled there, while a `<` that opens markup goes to read_markup, which picks a reader by the
// following byte. The readers share pos_, the start of the next event, and tag_start_, from which
// make cuts the raw text of an event. Start tags push their name on open_ and end tags pop it. The
// scanner holds only a view of the input, which has to outlive it.
constexpr size_t npos = std::string_view::npos;

std::unexpected<HtmlScanError> scan_error(HtmlScanErrorKind kind, std::string_view expected = {},
                                          std::string_view found = {}) {
  return std::unexpected(HtmlScanError{kind, expected, found});
}

}  // namespace

// Walks the attribute text as a small state machine and tells whether one more byte would belong
// to an unquoted value. For ` href=/x` it ends in kUnquoted and gives true; for ` href="/x"` the
// closing quote leads back to kBeforeName and gives false.
bool ends_in_unquoted_value(std::string_view attributes) {
  enum class State { kBeforeName, kName, kAfterName, kBeforeValue, kDoubleQuoted, kSingleQuoted, kUnquoted };
  State state = State::kBeforeName;
  for (char c : attributes) {
    const bool space = is_ascii_whitespace(c);
    switch (state) {
      case State::kBeforeName:
        if (!space && c != '/') state = State::kName;
        break;
      case State::kName:
        if (space) state = State::kAfterName;
        else if (c == '/') state = State::kBeforeName;
        else if (c == '=') state = State::kBeforeValue;
        break;
      case State::kAfterName:
        if (c == '/') state = State::kBeforeName;
        else if (c == '=') state = State::kBeforeValue;
        else if (!space) state = State::kName;
        break;
      case State::kBeforeValue:
        if (c == '"') state = State::kDoubleQuoted;
        else if (c == '\'') state = State::kSingleQuoted;
        else if (!space) state = State::kUnquoted;
        break;
      case State::kDoubleQuoted:
        if (c == '"') state = State::kBeforeName;
        break;
      case State::kSingleQuoted:
        if (c == '\'') state = State::kBeforeName;
        break;
      case State::kUnquoted:
        // Only whitespace ends an unquoted value, so a `/` inside it, as in a path, stays part of
        // the value.
        if (space) state = State::kBeforeName;
        break;
    }
  }
  // kBeforeValue counts too: in `<a href=/>` the text before the slash ends right after `=`, so
  // the slash is the value.
  return state == State::kUnquoted || state == State::kBeforeValue;
}

std::string HtmlScanError::message() const {
  switch (kind) {
    case HtmlScanErrorKind::kProcessingInstructionNotClosed:
      return "syntax error: processing instruction or xml declaration not closed: `?>` not found before end of "
             "input";
    case HtmlScanErrorKind::kCommentNotClosed:
      return "syntax error: comment not closed: `-->` not found before end of input";
    case HtmlScanErrorKind::kDoctypeNotClosed:
      return "syntax error: DOCTYPE not closed: `>` not found before end of input";
    case HtmlScanErrorKind::kCDataNotClosed:
      return "syntax error: CDATA not closed: `]]>` not found before end of input";
    case HtmlScanErrorKind::kTagNotClosed:
      return "syntax error: tag not closed: `>` not found before end of input";
    case HtmlScanErrorKind::kUnknownMarkup:
      return "syntax error: unknown or missed symbol in markup";
    case HtmlScanErrorKind::kDoctypeWithoutName:
      return "ill-formed document: `<!DOCTYPE>` declaration does not contain a name of a document type";
    case HtmlScanErrorKind::kUnmatchedEndTag: {
      std::string text = "ill-formed document: close tag `</";
      vesk::append_bounded_quote(text, found);
      text += ">` does not match any open tag";
      return text;
    }
    case HtmlScanErrorKind::kMismatchedEndTag: {
      std::string text = "ill-formed document: expected `</";
      vesk::append_bounded_quote(text, expected);
      text += ">`, but `</";
      vesk::append_bounded_quote(text, found);
      text += ">` was found";
      return text;
    }
  }
  // Reached only for a kind that has no case above.
  return "ill-formed document";
}

HtmlScanner::HtmlScanner(std::string_view html, bool check_end_names)
    : html_(html), check_end_names_(check_end_names) {
  // Skips a UTF-8 byte order mark, which would otherwise be the start of the first text event.
  if (html_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
}

// Also moves pos_ to `end`, so anything measured from pos_ has to be worked out before the call.
// `raw` includes the delimiters, `content` is the inner part chosen by the reader.
HtmlEvent HtmlScanner::make(HtmlEventKind kind, size_t end, std::string_view content) {
  HtmlEvent event;
  event.kind = kind;
  event.raw = html_.substr(tag_start_, end - tag_start_);
  event.content = content;
  pos_ = end;
  return event;
}

std::expected<HtmlEvent, HtmlScanError> HtmlScanner::next() {
  const size_t n = html_.size();
  // Must be set before any reader runs, since make cuts `raw` from it. On an error neither pos_
  // nor open_ changes, so a further call meets the same error again.
  tag_start_ = pos_;
  // The previous event opened a raw text element, so everything up to its closing tag is text,
  // even a `<`. The name is cleared first, so the closing tag is then read as markup. Without a
  // closing tag the rest of the input is text, and an element closed at once yields no empty text
  // event.
  if (!raw_text_element_.empty()) {
    size_t close = find_raw_text_close(html_, pos_, raw_text_element_);
    raw_text_element_ = {};
    size_t end = close == npos ? n : close;
    if (end > pos_) return make(HtmlEventKind::kText, end, html_.substr(pos_, end - pos_));
  }
  // Elements still open at the end of the input are no error, and further calls return the same
  // end event.
  if (pos_ >= n) {
    HtmlEvent end;
    end.raw = html_.substr(n);
    return end;
  }
  if (html_[pos_] == '<' && opens_markup(html_, pos_)) return read_markup();
  // Text runs to the next `<` after its first byte, which may be a `<` that
  // opens nothing.
  const void* hit = std::memchr(html_.data() + pos_ + 1, '<', n - pos_ - 1);
  size_t end = hit == nullptr ? n : static_cast<size_t>(static_cast<const char*>(hit) - html_.data());
  return make(HtmlEventKind::kText, end, html_.substr(pos_, end - pos_));
}

std::expected<HtmlEvent, HtmlScanError> HtmlScanner::read_markup() {
  // Reads the byte after the `<`, so opens_markup may only accept a `<` that has one.
  switch (html_[pos_ + 1]) {
    case '!':
      return read_bang();
    case '?': {
      // The search starts past `<?`, so `<?>` isn't closed by its own question mark. For `<?xml?>`
      // at 0, close is 5 and the content is the 3 bytes `xml`.
      size_t close = html_.find("?>", pos_ + 2);
      if (close == npos) return scan_error(HtmlScanErrorKind::kProcessingInstructionNotClosed);
      return make(HtmlEventKind::kProcessingInstruction, close + 2, html_.substr(pos_ + 2, close - pos_ - 2));
    }
    case '/':
      return read_end_tag();
    default:
      return read_start_tag();
  }
}

std::expected<HtmlEvent, HtmlScanError> HtmlScanner::read_bang() {
  std::string_view rest = html_.substr(pos_);
  if (rest.size() < 3) return scan_error(HtmlScanErrorKind::kUnknownMarkup);
  switch (rest[2]) {
    case '-': {
      // A `<!-` without the second dash is reported as a comment that isn't closed.
      if (!rest.starts_with("<!--")) return scan_error(HtmlScanErrorKind::kCommentNotClosed);
      // Starting after the four opening bytes keeps their dashes from serving as the closing ones,
      // so `<!-->` alone is not a complete comment.
      size_t close = html_.find("-->", pos_ + 4);
      if (close == npos) return scan_error(HtmlScanErrorKind::kCommentNotClosed);
      return make(HtmlEventKind::kComment, close + 3, html_.substr(pos_ + 4, close - pos_ - 4));
    }
    case '[': {
      if (!rest.starts_with("<![CDATA[")) return scan_error(HtmlScanErrorKind::kCDataNotClosed);
      size_t close = html_.find("]]>", pos_ + 9);
      if (close == npos) return scan_error(HtmlScanErrorKind::kCDataNotClosed);
      return make(HtmlEventKind::kCData, close + 3, html_.substr(pos_ + 9, close - pos_ - 9));
    }
    case 'D':
    case 'd': {
      constexpr std::string_view kKeyword = "DOCTYPE";
      // The length test comes first, so the slice compared always has the full seven bytes.
      if (rest.size() < 2 + kKeyword.size() || !ascii_iequal(rest.substr(2, kKeyword.size()), kKeyword)) {
        return scan_error(HtmlScanErrorKind::kDoctypeNotClosed);
      }
      size_t after_keyword = pos_ + 2 + kKeyword.size();
      // Each `<` inside asks for one more `>`.
      size_t open = 1;
      // In `<!DOCTYPE a [<!ENTITY b "c">]>` the inner `<` raises the count to 2, the first `>`
      // brings it back to 1 and only the last one reaches 0.
      size_t close = after_keyword;
      for (; close < html_.size(); ++close) {
        if (html_[close] == '<') {
          ++open;
        } else if (html_[close] == '>' && --open == 0) {
          break;
        }
      }
      if (close >= html_.size()) return scan_error(HtmlScanErrorKind::kDoctypeNotClosed);
      // Whitespace after the keyword is optional: `<!DOCTYPEhtml>` yields `html`, while `<!DOCTYPE
      // >` has nothing left and fails for want of a name.
      size_t content = after_keyword;
      while (content < close && is_xml_whitespace(html_[content])) ++content;
      if (content == close) return scan_error(HtmlScanErrorKind::kDoctypeWithoutName);
      return make(HtmlEventKind::kDoctype, close + 1, html_.substr(content, close - content));
    }
    default:
      return scan_error(HtmlScanErrorKind::kUnknownMarkup);
  }
}

std::expected<HtmlEvent, HtmlScanError> HtmlScanner::read_end_tag() {
  size_t close = html_.find('>', pos_ + 2);
  if (close == npos) return scan_error(HtmlScanErrorKind::kTagNotClosed);
  // Trims whitespace at the end only, so `</div >` gives `div`. The lower bound keeps the trim
  // from running back into `</`.
  size_t name_end = close;
  while (name_end > pos_ + 2 && is_xml_whitespace(html_[name_end - 1])) --name_end;
  std::string_view name = html_.substr(pos_ + 2, name_end - pos_ - 2);
  // Holds even when names aren't checked, because the pop below needs an entry.
  if (open_.empty()) return scan_error(HtmlScanErrorKind::kUnmatchedEndTag, {}, name);
  // Names are compared without regard to ASCII case. With the check off, any end tag closes the
  // innermost element, and open_ serves as a depth count.
  if (check_end_names_ && !ascii_iequal(open_.back(), name)) {
    return scan_error(HtmlScanErrorKind::kMismatchedEndTag, open_.back(), name);
  }
  open_.pop_back();
  HtmlEvent event = make(HtmlEventKind::kEndTag, close + 1, name);
  event.name = name;
  return event;
}

std::expected<HtmlEvent, HtmlScanError> HtmlScanner::read_start_tag() {
  const size_t n = html_.size();
  const char* data = html_.data();
  // The first `>` outside a quoted run.
  size_t close = pos_ + 1;
  // Quoted runs are jumped over whole: in `<a title="1>2">` the `>` between the quotes is passed
  // and the last one closes the tag. A quote mark starts a run anywhere in the tag, and one
  // without a partner is an error.
  for (;;) {
    while (close < n && data[close] != '>' && data[close] != '"' && data[close] != '\'') ++close;
    if (close >= n) return scan_error(HtmlScanErrorKind::kTagNotClosed);
    if (data[close] == '>') break;
    const void* quote = std::memchr(data + close + 1, data[close], n - close - 1);
    if (quote == nullptr) return scan_error(HtmlScanErrorKind::kTagNotClosed);
    close = static_cast<size_t>(static_cast<const char*>(quote) - data) + 1;
  }
  std::string_view content = html_.substr(pos_ + 1, close - pos_ - 1);
  // The name ends at whitespace only, so in `<br/>` it first takes in the slash.
  size_t name_size = 0;
  while (name_size < content.size() && !is_xml_whitespace(content[name_size])) ++name_size;
  // A `/` before the `>` closes an empty element, unless it ends an
  // unquoted attribute value (`<a href=/x/>`), as HTML reads it.
  bool empty = content.ends_with('/') &&
               (name_size == content.size() ||
                !ends_in_unquoted_value(content.substr(name_size, content.size() - name_size - 1)));
  if (empty) {
    content.remove_suffix(1);
    // For `<br/>` the content shrinks from `br/` to `br`, so a name size of 3 has to come down to
    // 2.
    name_size = std::min(name_size, content.size());
  }
  HtmlEvent event = make(empty ? HtmlEventKind::kEmptyElement : HtmlEventKind::kStartTag, close + 1, content);
  event.name = content.substr(0, name_size);
  // An empty element gets no end tag, so it must not be pushed; nor may it start raw text, which
  // would swallow the markup after it.
  if (!empty) {
    open_.push_back(event.name);
    if (is_raw_text_element(event.name)) raw_text_element_ = event.name;
  }
  return event;
}

// Returns the first attribute whose name equals `key` byte for byte, case included. Only a quoted
// value is given back; a key without a value, or with an unquoted one, is kUnusable. Looking for
// id in `a=1 id="x"` skips `a=1` and finds `x`.
AttributeLookup find_attribute(std::string_view attributes, std::string_view key) {
  const size_t n = attributes.size();
  size_t pos = 0;
  auto skip_space = [&](size_t p) {
    while (p < n && is_xml_whitespace(attributes[p])) ++p;
    return p;
  };
  for (;;) {
    pos = skip_space(pos);
    if (pos >= n) return {};
    size_t key_start = pos;
    while (pos < n && !is_xml_whitespace(attributes[pos]) && attributes[pos] != '=') ++pos;
    bool is_key = attributes.substr(key_start, pos - key_start) == key;
    size_t p = skip_space(pos);
    // A key of zero length occurs only when the scan stands on a `=`, which fails this test, so
    // `continue` is reached only after pos has moved forward.
    if (p >= n || attributes[p] != '=') {
      // No value: the key alone is skipped.
      if (is_key) return {AttributeLookupStatus::kUnusable, {}};
      continue;
    }
    p = skip_space(p + 1);
    if (p < n && (attributes[p] == '"' || attributes[p] == '\'')) {
      size_t close = attributes.find(attributes[p], p + 1);
      // Without a closing quote there is no telling where the next attribute starts, so the search
      // ends here for any key.
      if (close == npos) return is_key ? AttributeLookup{AttributeLookupStatus::kUnusable, {}} : AttributeLookup{};
      if (is_key) return {AttributeLookupStatus::kFound, attributes.substr(p + 1, close - p - 1)};
      pos = close + 1;
    } else {
      // An unquoted value runs to whitespace.
      if (is_key) return {AttributeLookupStatus::kUnusable, {}};
      while (p < n && !is_xml_whitespace(attributes[p])) ++p;
      pos = p;
    }
  }
}

}  // namespace tolvo::html
