// Transforming rendered HTML: every element re-written through the event
// scanner with attribute names added, optionally with end-tag checks and a
// record of what was added to tracked elements.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolvo_html_transform/html_scanner.h"

namespace tolvo::html {

/// What `transform_html` adds and checks. The spans must outlive the call.
struct TransformOptions {
  /// Names added to every root-level element (one read at depth 0), before
  /// `all_attributes`.
  std::span<const std::string> root_attributes;
  /// Names added to every element. Names are written as given: callers
  /// refuse those that are no attribute names (`is_valid_attribute_name`).
  std::span<const std::string> all_attributes;
  /// Requires every end tag to name the innermost open element.
  bool check_end_names = false;
  /// When set, elements that carry an attribute of this key (exact bytes,
  /// quoted value) are recorded with the names added to them.
  std::optional<std::string_view> tracking_attribute;
};

/// An element that carries the tracking attribute.
struct TrackedElement {
  /// The attribute's raw value (the bytes between its quotes); points into
  /// the input, or is empty when the attribute is one of the added names.
  std::string_view value;
  /// True when the element was root-level: the names added to it are the
  /// root attributes followed by all attributes; otherwise only all
  /// attributes.
  bool root_level = false;
};

/// The result of `transform_html`.
struct TransformedHtml {
  std::string html;
  /// The tracked elements in document order.
  std::vector<TrackedElement> tracked;
};

/// Re-writes `html` event by event (see `HtmlScanner`), appending ` name=""`
/// for each added name at the end of each start tag and empty element, after
/// whatever the tag holds. The depth rises with every start tag that is not a
/// void element and falls with every end tag that is not one; the elements
/// read at depth 0 get the root attributes. Everything else is written back
/// unchanged, apart from these written forms: a void start tag is written as
/// an empty element (`<br/>`) and its end tags are dropped; an end tag is
/// written `</name>`; a doctype is written "<!DOCTYPE " followed by its
/// content; a leading byte order mark is dropped. Returns the scanner's error
/// when the input cannot be read. The result's views point into `html`.
std::expected<TransformedHtml, HtmlScanError> transform_html(std::string_view html, const TransformOptions& options);

}  // namespace tolvo::html
