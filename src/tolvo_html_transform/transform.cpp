// Transforming rendered HTML through the event scanner.
#include "tolvo_html_transform/transform.h"

#include <cstdint>

#include "tolvo_html_transform/html_syntax.h"

namespace tolvo::html {
namespace {

void append_names(std::string& out, std::span<const std::string> names) {
  for (const std::string& name : names) {
    out += ' ';
    out += name;
    out += "=\"\"";
  }
}

// Whether the element whose content after its name is `attributes` carries
// the tracking key, counting the names added to it after its own attributes.
std::optional<std::string_view> tracked_value(std::string_view attributes, std::string_view key, bool root_level,
                                              const TransformOptions& options) {
  AttributeLookup own = find_attribute(attributes, key);
  if (own.status == AttributeLookupStatus::kFound) return own.value;
  if (own.status == AttributeLookupStatus::kUnusable) return std::nullopt;
  auto added = [&](std::span<const std::string> names) {
    for (const std::string& name : names) {
      if (name == key) return true;
    }
    return false;
  };
  if ((root_level && added(options.root_attributes)) || added(options.all_attributes)) {
    return std::string_view("");
  }
  return std::nullopt;
}

}  // namespace

std::expected<TransformedHtml, HtmlScanError> transform_html(std::string_view html, const TransformOptions& options) {
  TransformedHtml result;
  std::string& out = result.html;
  out.reserve(html.size() + html.size() / 4);
  HtmlScanner scanner(html, options.check_end_names);
  // The depth is this function's own (the scanner's open names include void
  // tags); 64 bits keep any input length from overflowing it.
  int64_t depth = 0;
  for (;;) {
    auto event = scanner.next();
    if (!event) return std::unexpected(event.error());
    switch (event->kind) {
      case HtmlEventKind::kEnd:
        return result;
      case HtmlEventKind::kStartTag:
      case HtmlEventKind::kEmptyElement: {
        const bool root_level = depth == 0;
        const bool empty = event->kind == HtmlEventKind::kEmptyElement || is_void_element(event->name);
        out += '<';
        out += event->content;
        const size_t before_names = out.size();
        if (root_level) append_names(out, options.root_attributes);
        append_names(out, options.all_attributes);
        if (empty) {
          // A browser reads a "/" right after an unquoted value as part of
          // it (`<img src=a.png/>`); an added name ends in quotes.
          const bool unquoted_last = out.size() == before_names &&
                                     ends_in_unquoted_value(event->content.substr(event->name.size()));
          out += unquoted_last ? " />" : "/>";
        } else {
          out += '>';
          ++depth;
        }
        if (options.tracking_attribute) {
          std::string_view attributes = event->content.substr(event->name.size());
          if (auto value = tracked_value(attributes, *options.tracking_attribute, root_level, options)) {
            result.tracked.push_back({*value, root_level});
          }
        }
        break;
      }
      case HtmlEventKind::kEndTag:
        if (is_void_element(event->name)) break;
        out += "</";
        out += event->name;
        out += '>';
        --depth;
        break;
      case HtmlEventKind::kDoctype:
        out += "<!DOCTYPE ";
        out += event->content;
        out += '>';
        break;
      case HtmlEventKind::kText:
      case HtmlEventKind::kComment:
      case HtmlEventKind::kCData:
      case HtmlEventKind::kProcessingInstruction:
        out += event->raw;
        break;
    }
  }
}

}  // namespace tolvo::html
