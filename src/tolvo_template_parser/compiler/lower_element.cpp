// Elements, components, slots and fills: what each node lowers to around
// its body.
#include "tolvo_template_parser/compiler/code_values.h"
#include "tolvo_template_parser/compiler/lowering.h"
#include "tolvo_template_parser/tag_tables.h"
#include "tolvo_template_parser/template_builder.h"
#include "vesk_unicode/white_space.h"
#include "vesk_support/bounded_quote.h"

namespace tolvo::template_parser {
namespace {

// The reference points into the node's current alternative, so it is good only until `node.value`
// is assigned or the node is moved from.
HtmlStartTag& start_tag_of(Node& node) {
  return std::visit([](auto& n) -> HtmlStartTag& { return n.start_tag; }, node.value);
}

// Leaves the node in place with its elements moved out. No value means a self-closing node, which
// differs from a body with no elements.
std::optional<std::vector<TemplateElement>> take_body(Node& node) {
  Template* body = node_body(node);
  if (body == nullptr) return std::nullopt;
  return std::move(body->elements);
}

/// The attributes of a tag split into its `#c-` meta attributes and the
/// others, each in attribute order.
struct SplitAttributes {
  std::vector<HtmlAttr> ordinary;
  std::vector<HtmlAttr> meta;
};

SplitAttributes split_attributes(std::vector<HtmlAttr> attrs) {
  SplitAttributes split;
  // Elements are moved out one by one, and the relative order within each half is kept.
  for (HtmlAttr& attr : attrs) (attr.kind == HtmlAttrKind::Meta ? split.meta : split.ordinary).push_back(std::move(attr));
  return split;
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equal_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

/// Whether the attributes make an element's attribute list a runtime call:
/// a value to evaluate, or a key the client-side runtime reads.
bool is_dynamic(const std::vector<HtmlAttr>& ordinary) {
  // One match is enough to turn the whole ordinary list, static attributes included, into a single
  // `ElementAttrsNode`. The "@c-", ":c-" and "$c-" prefixes match exactly, while "data-cev-" also
  // matches as "DATA-CEV-".
  for (const HtmlAttr& attr : ordinary) {
    const std::string_view key = attr.key.content;
    if (attr.kind == HtmlAttrKind::Expression || attr.kind == HtmlAttrKind::Template || key.starts_with("@c-") ||
        key.starts_with(":c-") || key.starts_with("$c-") || starts_with_ignoring_ascii_case(key, "data-cev-"))
      return true;
  }
  return false;
}

/// An ASCII letter followed by ASCII letters, digits, "-", "." or "_".
bool is_html_tag_name(std::string_view name) {
  // The comparisons are on plain ASCII ranges, so neither the locale nor bytes above 127 can count
  // as letters. "my-tag.x1" passes, "1a" fails on its first character and "a b" on the space.
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (name.empty() || !letter(name[0])) return false;
  for (char c : name.substr(1)) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.' && c != '_') return false;
  }
  return true;
}

/// The static name of a `c-component` or `c-element`: none when any key is
/// exactly "c-bind", else the inner value of the first `is` attribute that
/// has one. Fails when the tag has both an `is` and a `c-is` attribute.
std::expected<std::optional<std::string>, TemplateCompileError> static_is_name(const HtmlStartTag& tag) {
  const TokenText& name = tag.name.content;
  bool has_is = false, has_c_is = false, has_bind = false;
  const HtmlAttr* first_with_value = nullptr;
  for (const HtmlAttr& attr : tag.attrs) {
    const TokenText& key = attr.key.content;
    if (is_dynamic_tag_is_attr(name, key)) {
      has_is = true;
      // Only an `is` with an inner value is remembered, though one without a value still counts
      // for the conflict check below.
      if (first_with_value == nullptr && attr.inner_value) first_with_value = &attr;
    }
    has_c_is = has_c_is || is_dynamic_tag_c_is_attr(name, key);
    has_bind = has_bind || key == "c-bind";
  }
  // This is tested ahead of `c-bind`, so a tag with both `is` and `c-is` fails even when it also
  // has a `c-bind`.
  if (has_is && has_c_is)
    return std::unexpected(TemplateCompileError::syntax("<" + vesk::bounded_quote(name) +
                                                        "> accepts either 'is' or 'c-is', not both"));
  if (has_bind || first_with_value == nullptr) return std::optional<std::string>();
  return std::optional<std::string>(first_with_value->inner_value->content);
}

/// Renames the tag of `node` to `name` and drops its `is` attributes.
void rename_dropping_is(Node& node, std::string name) {
  HtmlStartTag& tag = start_tag_of(node);
  // A copy of the old name is needed because `is_dynamic_tag_is_attr` judges a key by the tag it
  // was written on, and the name is replaced at the end.
  const std::string written = tag.name.content.str();
  std::vector<HtmlAttr> attrs = tag.attrs;
  std::erase_if(attrs, [&](const HtmlAttr& attr) { return is_dynamic_tag_is_attr(written, attr.key.content); });
  tag.attrs = std::move(attrs);
  tag.name.content = std::move(name);
}

// The two entries come out in a fixed order whatever the attribute order: for kind "range",
// `#c-ignore` written before `#c-key` still gives "range", then the "key" pair, then the "morph"
// pair.
std::expected<CodeNode, TemplateCompileError> component_meta(std::string_view kind, const std::vector<HtmlAttr>& meta) {
  const HtmlAttr* key = nullptr;
  bool ignore = false;
  for (const HtmlAttr& attr : meta) {
    const TokenText& name = attr.key.content;
    const bool is_key = name == "#c-key";
    if (!is_key && name != "#c-ignore") {
      return std::unexpected(
          TemplateCompileError::value("Internal error: unexpected '#c-*' attribute '" + vesk::bounded_quote(name) +
                                      "' on component tag"));
    }
    // Each of the two names may occur once; a set `key` or `ignore` means this is the second time.
    if (is_key ? key != nullptr : ignore) {
      return std::unexpected(
          TemplateCompileError::value("Internal error: duplicate '" + vesk::bounded_quote(name) +
                                      "' metadata on component tag"));
    }
    if (is_key)
      key = &attr;
    else
      ignore = true;
  }
  std::vector<CodeNode> items = code::items(code::str(std::string(kind)));
  if (key != nullptr) items.push_back(code::tuple(code::items(code::str("key"), lower_attribute(*key, "ExprHtmlAttr"))));
  if (ignore) items.push_back(code::tuple(code::items(code::str("morph"), code::str("ignore"))));
  return code::tuple(std::move(items));
}

}  // namespace

CodeNode lower_expression(const Expr& expr) {
  return code::call("ExprNode", code::items(code::source(), code::range(expr.token), code::text(expr.value.content),
                                            code::plain_names(expr.used_variables)));
}

std::vector<CodeNode> lower_raw(Node node) {
  std::vector<CodeNode> texts;
  if (Template* body = node_body(node)) {
    // Only direct children are looked at, and a self-closing node gives an empty list.
    for (const TemplateElement& element : body->elements) {
      if (const auto* text = std::get_if<Text>(&element.value)) texts.push_back(code::text(text->token.content));
    }
  }
  return texts;
}

std::expected<PendingCall, TemplateCompileError> lower_slot_or_fill(Node node, std::string_view call) {
  auto attrs = lower_ordinary_attributes(node.start_tag().attrs.flat());
  if (!attrs) return std::unexpected(std::move(attrs.error()));
  // Index 3 is the empty list placed after source, range and attributes below; `finish_call`
  // overwrites that slot, so a change to the argument order has to change this number too.
  PendingCall pending{.name = call, .body_argument = 3};
  pending.args = code::items(code::source(), node_range(node), std::move(*attrs), code::list({}),
                             binding_names_tuple(node_used_variables(node)),
                             binding_names_tuple(node_introduced_variables(node)));
  pending.body = take_body(node);
  return pending;
}

std::expected<HtmlElementParts, TemplateCompileError> lower_html_element(Node node) {
  HtmlStartTag& tag = start_tag_of(node);
  const TokenText& name = tag.name.content;
  HtmlElementParts parts;
  parts.close = "</" + name + ">";
  parts.open.push_back(code::text("<" + name));
  // The attributes are moved out of the tag here, but its name and token stay in place, so `name`
  // can still be read below.
  SplitAttributes attrs = split_attributes(std::move(tag.attrs));

  // Whether the start tag so far ends with an attribute value written
  // without quotes (an element key writes nothing after it).
  bool ends_unquoted = false;
  // Only ordinary attributes are judged, so a `#c-key` or `#c-ignore` alone leaves the others as
  // static text.
  if (is_dynamic(attrs.ordinary)) {
    BindingNames names;
    // The names read by all the attributes are merged into one tuple, each kept once, since a
    // single call covers the whole list.
    for (const HtmlAttr& attr : attrs.ordinary) names.add(attr.used_variables);
    auto calls = lower_ordinary_attributes(attrs.ordinary);
    if (!calls) return std::unexpected(std::move(calls.error()));
    parts.open.push_back(code::call("ElementAttrsNode", code::items(code::source(), code::range(tag.token),
                                                                    std::move(*calls), std::move(names).take())));
  } else {
    for (const HtmlAttr& attr : attrs.ordinary) {
      ends_unquoted = false;
      // An attribute with no inner value or an empty one is written as its bare key, so `class=""`
      // comes out as ` class`.
      if (!attr.inner_value || attr.inner_value->content.empty()) {
        parts.open.push_back(code::text(" " + attr.key.content));
      } else if (!attr.value) {
        return std::unexpected(TemplateCompileError::value("Internal error: attribute '" +
                                                           vesk::bounded_quote(attr.key.content) +
                                                           "' has an inner value but no value"));
      } else {
        // The outer value is written, with whatever quotes the template used. `id=x` sets the flag
        // and `id="x"` does not; as each round resets it, the last attribute decides.
        parts.open.push_back(code::text(" " + attr.key.content + "=" + attr.value->content));
        ends_unquoted = !attr.value->content.starts_with('"') && !attr.value->content.starts_with('\'');
      }
    }
  }

  // Meta attributes follow all the ordinary ones, wherever they stood in the tag. `#c-key` leaves
  // `ends_unquoted` alone, so an unquoted value before it still counts at the closing slash.
  for (const HtmlAttr& attr : attrs.meta) {
    const TokenText& key = attr.key.content;
    if (key == "#c-key") {
      if (!attr.inner_value || vesk::is_blank(attr.inner_value->content)) {
        return std::unexpected(
            TemplateCompileError::value("Internal error: '#c-key' reached the compiler without its expression value"));
      }
      parts.open.push_back(code::call("ElementKeyNode", code::items(lower_attribute(attr, "ExprHtmlAttr"))));
    } else if (key == "#c-ignore") {
      parts.open.push_back(code::text(" data-tolvo-morph=\"ignore\""));
      ends_unquoted = false;
    } else {
      return std::unexpected(TemplateCompileError::value(
          "Internal error: unexpected '#c-*' attribute '" + key +
          "' reached the compiler (the parser accepts only '#c-key' and '#c-ignore')"));
    }
  }

  // Both conditions are needed: a self-closing element that is not void, such as `<div/>`, goes on
  // below and comes out as `<div></div>`.
  if (node_body(node) == nullptr && is_void_element(name)) {
    // A browser reads a "/" right after an unquoted value as part of it.
    parts.open.push_back(code::text(ends_unquoted ? " />" : "/>"));
    // `close` was filled in at the top, so it has to be emptied for a void element, which has no
    // end tag.
    parts.close.clear();
    return parts;
  }
  parts.open.push_back(code::text(">"));
  parts.body = take_body(node);
  return parts;
}

std::expected<PendingCall, TemplateCompileError> lower_component(Node node, std::string_view kind) {
  HtmlStartTag& tag = start_tag_of(node);
  const TokenText& name = tag.name.content;
  // The prefix is checked because the component name below is cut from index 2: "c-MyCard" is
  // passed on as "mycard".
  if (!name.starts_with("c-"))
    return std::unexpected(TemplateCompileError::value("Component node must start with 'c-' prefix: " +
                                                       vesk::bounded_quote(name)));
  SplitAttributes attrs = split_attributes(std::move(tag.attrs));
  auto calls = lower_ordinary_attributes(attrs.ordinary);
  if (!calls) return std::unexpected(std::move(calls.error()));
  PendingCall pending{.name = "ComponentNode", .body_argument = 3, .component_kind = kind};
  // As in `lower_slot_or_fill`, the empty list at index 3 marks the body's place. The range, names
  // and fills flag are read before the body is moved out of the node.
  pending.args = code::items(code::source(), node_range(node), std::move(*calls), code::list({}),
                             binding_names_tuple(node_used_variables(node)), code::text(ascii_lowercase(name.substr(2))),
                             code::boolean(node_contains_fills(node)));
  // Meta attributes are carried along unchecked; `finish_call` turns them into a tuple, so an
  // error in them surfaces only after the body has compiled.
  pending.meta = std::move(attrs.meta);
  pending.body = take_body(node);
  return pending;
}

std::expected<CodeNode, TemplateCompileError> finish_call(PendingCall call, std::vector<CodeNode> body) {
  call.args[call.body_argument] = code::list(std::move(body));
  // Slots and fills leave `component_kind` empty and skip this. For a component the tuple is
  // appended last, as an eighth argument, and is left out altogether when there are no meta
  // attributes.
  if (!call.component_kind.empty() && !call.meta.empty()) {
    auto meta = component_meta(call.component_kind, call.meta);
    if (!meta) return std::unexpected(std::move(meta.error()));
    call.args.push_back(std::move(*meta));
  }
  return code::call(call.name, std::move(call.args));
}

std::expected<PendingCall, TemplateCompileError> lower_dynamic_component(Node node) {
  auto name = static_is_name(node.start_tag());
  if (!name) return std::unexpected(std::move(name.error()));
  // A static name makes this an ordinary component: `is="Card"` renames the tag to "c-Card", which
  // `lower_component` passes on as "card". Without one the node keeps its own tag name and its
  // attributes.
  if (*name) rename_dropping_is(node, "c-" + **name);
  return lower_component(std::move(node), "range");
}

std::expected<std::variant<PendingCall, HtmlElementParts>, TemplateCompileError> lower_dynamic_element(Node node) {
  using Lowered = std::variant<PendingCall, HtmlElementParts>;
  // The lambda moves from `node`, so its call has to be the last use of it, as it is in the return
  // below.
  auto as_component = [&]() -> std::expected<Lowered, TemplateCompileError> {
    auto component = lower_component(std::move(node), "element");
    if (!component) return std::unexpected(std::move(component.error()));
    return Lowered(std::move(*component));
  };
  auto name = static_is_name(node.start_tag());
  if (!name) return std::unexpected(std::move(name.error()));
  // Fills force the component form even when the name is static, and the `is` attribute is then
  // kept because no renaming has happened yet.
  if (node_contains_fills(node) || !*name) return as_component();

  const std::string tag = **name;
  // The name is checked before it replaces the tag's, since `lower_html_element` writes it
  // unchanged into the start and end tags.
  if (!is_html_tag_name(tag))
    return std::unexpected(TemplateCompileError::syntax("<c-element>: " + vesk::bounded_quote(tag) +
                                                        " is not a valid HTML tag name"));
  rename_dropping_is(node, tag);
  if (is_void_element(tag)) {
    if (auto* with_body = std::get_if<NodeWithBody>(&node.value)) {
      // Blank text between the tags is accepted and dropped with the body; any other child, even
      // an expression, is an error.
      for (const TemplateElement& element : with_body->body.elements) {
        const auto* text = std::get_if<Text>(&element.value);
        if (text == nullptr || !vesk::is_blank(text->token.content)) {
          return std::unexpected(
              TemplateCompileError::syntax("<c-element>: void element '" + vesk::bounded_quote(tag) +
                                           "' cannot have children"));
        }
      }
      // The node becomes self-closing because `lower_html_element` writes the void form only for a
      // node without a body. The new value is built in full from the moved fields before the
      // assignment destroys the old one that `with_body` points into.
      node.value = NodeSelfClosing{std::move(with_body->start_tag), std::move(with_body->used_variables),
                                   std::move(with_body->introduced_variables), std::move(with_body->comments),
                                   with_body->contains_fills};
    }
  }
  auto element = lower_html_element(std::move(node));
  if (!element) return std::unexpected(std::move(element.error()));
  return Lowered(std::move(*element));
}

}  // namespace tolvo::template_parser
