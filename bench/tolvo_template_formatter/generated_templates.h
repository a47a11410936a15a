// Generated templates the formatter's benchmarks share: cards repeated up to
// a size, with or without Python code, on lines or on one line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace tolvo_bench {

// `card` repeated until the text holds at least `bytes`.
inline std::string repeated(const std::string& card, size_t bytes) {
  std::string out;
  out.reserve(bytes + card.size());
  while (out.size() < bytes) out += card;
  return out;
}

// Cards with attributes, expressions, template comments, a loop, a
// template-valued attribute and text, repeated up to `bytes`.
inline std::string generated_template(size_t bytes) {
  static const std::string card =
      "<div class=\"card\" #c-key=\"item.id\" {# card #}>\n"
      "  <h2 c-class=\"item.kind\">{{ item.title }}</h2>\n"
      "  {# a note #}\n"
      "  <c-card c-title=\"<>{{ item.name }} <b>new</b></>\" c-if=\"item.visible\">\n"
      "    <p>Text &amp; more text, {{ user.name | default(\"x\") if user else none }}.</p>\n"
      "    <ul><li c-for=\"tag in item.tags\">{{ tag }}</li></ul>\n"
      "  </c-card>\n"
      "  <!-- markup comment -->\n"
      "</div>\n";
  return repeated(card, bytes);
}

// Cards of the same shape without expressions or code-bearing attributes,
// written unformatted (tags run together, attributes spaced out), repeated
// up to `bytes`.
inline std::string generated_markup(size_t bytes) {
  static const std::string card =
      "<div   class = \"card\"  id=\"c\" {# card #}><h2 class=\"kind\">Title</h2>\n"
      "{# a note #}<section data-title=\"name\"   data-visible>"
      "<p>Text &amp; more text, <b>bold</b> and <i>more</i>.</p>"
      "<ul><li class=\"tag\">one</li><li>two</li></ul></section>\n"
      "<!-- markup comment -->\n"
      "</div>\n";
  return repeated(card, bytes);
}

// `generated_markup` written on one line, as a minified page is.
inline std::string generated_one_line(size_t bytes) {
  std::string out = generated_markup(bytes);
  std::replace(out.begin(), out.end(), '\n', ' ');
  return out;
}

}  // namespace tolvo_bench
