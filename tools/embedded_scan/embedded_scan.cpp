// embedded_scan: the scan for multi-line tokens of `script` and `style`
// bodies on many texts at once, for the real-data oracle.
//
//   embedded_scan < RECORDS
//
// RECORDS is a sequence of "LANGUAGE LENGTH\n" followed by LENGTH bytes of
// UTF-8 text, LANGUAGE being "js" or "css". Prints one line per record: "1"
// when the text holds a token that spans a line break, "0" when not, and
// "invalid" for a text that is not UTF-8. Exits 2 on a malformed record.
#include <cstdio>
#include <iostream>
#include <string>

#include "tolvo_template_formatter/embedded_body.h"
#include "vesk_unicode/utf8_decode.h"

int main() {
  std::ios::sync_with_stdio(false);
  std::string language;
  size_t length = 0;
  std::string text;
  std::string out;
  while (std::cin >> language >> length) {
    if (std::cin.get() != '\n' || (language != "js" && language != "css")) {
      std::cerr << "embedded_scan: malformed record header\n";
      return 2;
    }
    text.resize(length);
    if (!std::cin.read(text.data(), static_cast<std::streamsize>(length))) {
      std::cerr << "embedded_scan: record shorter than its length\n";
      return 2;
    }
    using tolvo::template_formatter::EmbeddedLanguage;
    if (!vesk::is_valid_utf8(text))
      out += "invalid\n";
    else
      out += tolvo::template_formatter::has_multiline_token(
                 text, language == "css" ? EmbeddedLanguage::Css : EmbeddedLanguage::JavaScript)
                 ? "1\n"
                 : "0\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
