// Marking rendered HTML in one forward scan.
#include "tolvo_html_transform/marker.h"

#include <cstdint>
#include <cstring>

#include "tolvo_html_transform/html_syntax.h"

namespace tolvo::html {

std::string_view MarkedHtml::segment(size_t i) const {
  size_t begin = i == 0 ? 0 : placeholders[i - 1].html_end;
  size_t end = i < placeholders.size() ? placeholders[i].html_begin : text.size();
  return std::string_view(text).substr(begin, end - begin);
}

std::string_view MarkedHtml::placeholder_html(size_t i) const {
  const MarkedPlaceholder& p = placeholders[i];
  return std::string_view(text).substr(p.html_begin, p.html_end - p.html_begin);
}

namespace {

constexpr size_t npos = std::string_view::npos;

// What the start-tag reader learned about one tag.
struct StartTag {
  std::string_view name;
  size_t insert = 0;  // where the root-attribute text goes
  size_t end = 0;     // just after the tag (or the end of the input)
  bool self_closing = false;
  bool has_placeholder_attr = false;
  std::string_view placeholder_id;
};

// The scan of one call. The depth is compared only against zero and may go
// below it; 64 bits keep any input length from overflowing it.
class Marker {
 public:
  Marker(std::string_view html, std::string_view root_text, std::string_view placeholder_attr)
      : html_(html), root_text_(root_text), placeholder_attr_(placeholder_attr) {}

  MarkedHtml run();

 private:
  StartTag read_start_tag(size_t tag_start) const;
  size_t placeholder_end(const StartTag& tag) const;
  size_t end_after(size_t from, std::string_view closer) const;
  void append(size_t begin, size_t end) { out_.text.append(html_.data() + begin, end - begin); }
  // Appends the tag from `tag_start` to `end`, the root-attribute text
  // spliced in at `insert` when the tag is root-level.
  void append_tag(size_t tag_start, size_t insert, size_t end);

  std::string_view html_;
  std::string_view root_text_;
  std::string_view placeholder_attr_;
  int64_t depth_ = 0;
  MarkedHtml out_;
};

// Just after the first `closer` at or after `from`, or the end of the input.
size_t Marker::end_after(size_t from, std::string_view closer) const {
  size_t at = html_.find(closer, from);
  return at == npos ? html_.size() : at + closer.size();
}

void Marker::append_tag(size_t tag_start, size_t insert, size_t end) {
  append(tag_start, insert);
  if (depth_ == 0) out_.text.append(root_text_);
  append(insert, end);
}

StartTag Marker::read_start_tag(size_t tag_start) const {
  const size_t n = html_.size();
  StartTag tag;
  size_t pos = tag_start + 1;
  while (pos < n && !is_ascii_whitespace(html_[pos]) && html_[pos] != '/' && html_[pos] != '>') ++pos;
  tag.name = html_.substr(tag_start + 1, pos - tag_start - 1);
  tag.insert = pos;
  for (;;) {
    if (pos >= n) {
      tag.end = n;
      return tag;
    }
    char c = html_[pos];
    if (is_ascii_whitespace(c)) {
      ++pos;
    } else if (c == '/') {
      if (pos + 1 < n && html_[pos + 1] == '>') {
        tag.self_closing = true;
        tag.end = pos + 2;
        return tag;
      }
      ++pos;
    } else if (c == '>') {
      tag.end = pos + 1;
      return tag;
    } else {
      // An attribute: a name, then optionally `=` and a quoted or unquoted value.
      size_t name_start = pos;
      while (pos < n && !is_ascii_whitespace(html_[pos]) && html_[pos] != '/' && html_[pos] != '=' &&
             html_[pos] != '>') {
        ++pos;
      }
      std::string_view attr_name = html_.substr(name_start, pos - name_start);
      std::string_view value = html_.substr(pos, 0);
      size_t p = skip_ascii_whitespace(html_, pos);
      if (p < n && html_[p] == '=') {
        p = skip_ascii_whitespace(html_, p + 1);
        if (p < n && (html_[p] == '"' || html_[p] == '\'')) {
          size_t close = html_.find(html_[p], p + 1);
          size_t value_end = close == npos ? n : close;
          value = html_.substr(p + 1, value_end - p - 1);
          pos = close == npos ? n : close + 1;
        } else {
          size_t v = p;
          while (p < n && !is_ascii_whitespace(html_[p]) && html_[p] != '>') ++p;
          value = html_.substr(v, p - v);
          pos = p;
        }
      }
      tag.insert = pos;
      if (ascii_iequal(attr_name, placeholder_attr_)) {
        tag.has_placeholder_attr = true;
        tag.placeholder_id = value;
      }
    }
  }
}

// Just after the `</template>` that directly follows a placeholder's start
// tag (only whitespace between), or npos when `tag` is no placeholder.
size_t Marker::placeholder_end(const StartTag& tag) const {
  if (tag.self_closing || !tag.has_placeholder_attr || !ascii_iequal(tag.name, "template")) return npos;
  const size_t n = html_.size();
  size_t p = skip_ascii_whitespace(html_, tag.end);
  constexpr std::string_view kName = "template";
  if (p + 2 + kName.size() > n || html_[p] != '<' || html_[p + 1] != '/' ||
      !ascii_iequal(html_.substr(p + 2, kName.size()), kName)) {
    return npos;
  }
  p = skip_ascii_whitespace(html_, p + 2 + kName.size());
  return p < n && html_[p] == '>' ? p + 1 : npos;
}

MarkedHtml Marker::run() {
  const size_t n = html_.size();
  out_.text.reserve(n + root_text_.size());
  size_t pos = 0;
  while (pos < n) {
    const void* hit = std::memchr(html_.data() + pos, '<', n - pos);
    if (hit == nullptr) break;
    size_t tag_start = static_cast<size_t>(static_cast<const char*>(hit) - html_.data());
    append(pos, tag_start);
    std::string_view rest = html_.substr(tag_start);
    if (rest.starts_with("<!--")) {
      pos = end_after(tag_start + 4, "-->");
      append(tag_start, pos);
    } else if (rest.starts_with("<![CDATA[")) {
      pos = end_after(tag_start + 9, "]]>");
      append(tag_start, pos);
    } else if (rest.starts_with("<!") || rest.starts_with("<?")) {
      pos = end_after(tag_start + 2, ">");
      append(tag_start, pos);
    } else if (rest.starts_with("</")) {
      size_t name_end = tag_start + 2;
      while (name_end < n && !is_ascii_whitespace(html_[name_end]) && html_[name_end] != '>') ++name_end;
      if (!is_void_element(html_.substr(tag_start + 2, name_end - tag_start - 2))) --depth_;
      pos = end_after(name_end, ">");
      append(tag_start, pos);
    } else if (rest.size() > 1 && is_ascii_letter(rest[1])) {
      StartTag tag = read_start_tag(tag_start);
      if (size_t end = placeholder_end(tag); end != npos) {
        MarkedPlaceholder placeholder;
        placeholder.id = tag.placeholder_id;
        placeholder.root_level = depth_ == 0;
        placeholder.html_begin = out_.text.size();
        append_tag(tag_start, tag.insert, end);
        placeholder.html_end = out_.text.size();
        out_.placeholders.push_back(placeholder);
        pos = end;
        continue;
      }
      append_tag(tag_start, tag.insert, tag.end);
      pos = tag.end;
      if (tag.self_closing || is_void_element(tag.name)) continue;
      if (is_raw_text_element(tag.name)) {
        // The body is text up to the element's own end tag, which is copied
        // with it; nothing inside is read as markup.
        size_t close = find_raw_text_close(html_, pos, tag.name);
        size_t raw_end = close == npos ? n : end_after(close + 2 + tag.name.size(), ">");
        append(pos, raw_end);
        pos = raw_end;
        continue;
      }
      ++depth_;
    } else {
      pos = tag_start + 1;
      append(tag_start, pos);
    }
  }
  if (pos < n) append(pos, n);
  return std::move(out_);
}

}  // namespace

MarkedHtml mark_html(std::string_view html, std::span<const std::string> root_attributes,
                     std::string_view placeholder_attr) {
  std::string root_text;
  for (const std::string& name : root_attributes) {
    root_text += ' ';
    root_text += name;
    root_text += "=\"\"";
  }
  return Marker(html, root_text, placeholder_attr).run();
}

}  // namespace tolvo::html
