// Building documents from token streams.
#include "token_document.h"

namespace vesk_test {

namespace {

// Bytes written as two hexadecimal digits each.
std::string from_hex(std::string_view hex) {
  // Digits sort below letters in ASCII, and `| 0x20` lowercases a letter, so 'A' and 'a' both give
  // 10: "4a" becomes 4 * 16 + 10 = 74, the byte 'J'.
  auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1]));
  return out;
}

}  // namespace

std::vector<TokenFile> parse_token_listing(std::string_view listing) {
  std::vector<TokenFile> files;
  while (!listing.empty()) {
    const size_t newline = listing.find('\n');
    std::string_view line = listing.substr(0, newline);
    // A last line without a line feed takes the whole rest, which leaves `listing` empty and ends
    // the loop.
    listing.remove_prefix(newline == std::string_view::npos ? listing.size() : newline + 1);
    const size_t tab1 = line.find('\t');
    // Tested before the two-tab check below, which a file line with its single tab would fail.
    if (line.starts_with("F\t")) {
      files.push_back({from_hex(line.substr(2)), {}});
      continue;
    }
    const size_t tab2 = line.find('\t', tab1 + 1);
    // A token needs a file to belong to, so token lines ahead of the first "F" line are dropped as
    // well.
    if (tab1 == std::string_view::npos || tab2 == std::string_view::npos || files.empty()) continue;
    files.back().tokens.push_back({std::string(line.substr(0, tab1)), line[tab1 + 1] == 'o',
                                   from_hex(line.substr(tab2 + 1))});
  }
  return files;
}

std::vector<vesk::FormatElement> token_document(const std::vector<PyTokenText>& tokens, uint8_t tab_width) {
  using vesk::FormatElement;
  using vesk::LineMode;
  using vesk::TagKind;
  using E = FormatElement;
  std::vector<E> out;
  out.reserve(tokens.size() * 2);
  enum class Previous { LineStart, Opener, Token } previous = Previous::LineStart;
  bool pending_hard = false;  // the hard line after a NEWLINE or own-line comment, written before the next text
  int depth = 0;              // open brackets
  auto text = [&](const std::string& t) { out.push_back(E::owned_text(t, vesk::text_width(t, tab_width))); };
  for (const PyTokenText& token : tokens) {
    const std::string& type = token.type;
    if (type == "NL") continue;
    if (type == "ENDMARKER") {
      if (pending_hard) out.push_back(E::line(LineMode::Hard));
      pending_hard = false;
      continue;
    }
    if (type == "NEWLINE") {
      // Only noted here, because INDENT and DEDENT tokens can follow before the next text. Their
      // tags then precede the hard line, and the new line starts at the new depth.
      pending_hard = true;
      previous = Previous::LineStart;
      continue;
    }
    if (type == "INDENT") {
      out.push_back(E::start(TagKind::Indent));
      continue;
    }
    if (type == "DEDENT") {
      out.push_back(E::end(TagKind::Indent));
      continue;
    }
    if (type == "COMMENT") {
      if (token.own_line) {
        // This line also stands in for a pending one, so a NEWLINE followed by a comment gives one
        // break, not two.
        out.push_back(E::line(LineMode::Hard));
        text(token.text);
        pending_hard = true;
        previous = Previous::LineStart;
      } else {
        out.push_back(E::start_line_suffix(0));
        text("  " + token.text);
        out.push_back(E::end(TagKind::LineSuffix));
        // Inside brackets the enclosing groups must break, or the next tokens would stay on the
        // line that the comment ends.
        out.push_back(E::expand_enclosing());
      }
      continue;
    }
    const bool op = type == "OP" && token.text.size() == 1;
    const bool opener = op && (token.text[0] == '(' || token.text[0] == '[' || token.text[0] == '{');
    // With no bracket open, a closer is handled as an ordinary token, so no end tag is written
    // without its start.
    const bool closer = op && depth > 0 && (token.text[0] == ')' || token.text[0] == ']' || token.text[0] == '}');
    if (closer) {
      // The indent ends before the line break, which puts a closer on its own line at the opener's
      // depth. An empty pair gets no break at all unless a hard line is pending.
      out.push_back(E::end(TagKind::Indent));
      if (pending_hard) {
        out.push_back(E::line(LineMode::Hard));
      } else if (previous != Previous::Opener) {
        out.push_back(E::line(LineMode::Soft));
      }
      pending_hard = false;
      text(token.text);
      out.push_back(E::end(TagKind::Group));
      --depth;
      previous = Previous::Token;
      continue;
    }
    if (pending_hard) {
      out.push_back(E::line(LineMode::Hard));
      pending_hard = false;
    } else if (previous == Previous::Opener) {
      out.push_back(E::line(LineMode::Soft));
    } else if (previous == Previous::Token) {
      // For `f(a, b)` this writes a space after `f`, then possible breaks around the comma; flat,
      // it prints as `f (a , b)`. The separator comes before the group starts, so it belongs to
      // the surrounding content.
      out.push_back(depth > 0 ? E::line(LineMode::SpaceOrBreak) : E::space());
    }
    if (opener) {
      out.push_back(E::start_group(vesk::GroupId::None, vesk::GroupMode::Flat));
      text(token.text);
      out.push_back(E::start(TagKind::Indent));
      ++depth;
      previous = Previous::Opener;
    } else {
      text(token.text);
      previous = Previous::Token;
    }
  }
  return out;
}

}  // namespace vesk_test
