// Attribute constructor calls: `StaticHtmlAttr`, `ExprHtmlAttr`,
// `TemplateHtmlAttr`, and the `FillDataBinding` of a `<c-fill>` `data`.
#include "tolvo_template_parser/attribute_parser.h"
#include "tolvo_template_parser/compiler/code_values.h"
#include "tolvo_template_parser/compiler/lowering.h"
#include "vesk_unicode/nfkc.h"
#include "vesk_support/bounded_quote.h"

namespace tolvo::template_parser {
namespace {

/// The `FillDataBinding` call of a field binding, or the NFKC text of a
/// whole-record binding.
CodeNode lower_fill_data(const FillDataPattern& pattern) {
  // A whole-record binding is a plain text with no call around it; only the field form below
  // builds `FillDataBinding`.
  if (pattern.whole) return code::text(vesk::to_nfkc(pattern.whole->content));
  std::vector<CodeNode> fields;
  fields.reserve(pattern.fields.size());
  for (const FillDataField& field : pattern.fields)
    fields.push_back(code::tuple(code::items(code::str(field.source.content), code::str(vesk::to_nfkc(field.target.content)))));
  // A pattern without a rest name passes an empty string in that place, so the call has two
  // arguments in either case. Field sources above keep their written form, and only the targets
  // and the rest name are normalized.
  return code::call("FillDataBinding",
                    code::items(code::tuple(std::move(fields)),
                                code::str(pattern.rest ? vesk::to_nfkc(pattern.rest->content) : std::string())));
}

// The order of the tests matters: a parsed fill pattern wins over the attribute's kind, and a
// template attribute is settled before the general case. A template without an inner value gives
// an empty text, while any other kind without one gives `true`.
CodeNode attribute_value(const HtmlAttr& attr) {
  if (attr.fill_data_pattern) return lower_fill_data(*attr.fill_data_pattern);
  if (attr.kind == HtmlAttrKind::Template) {
    if (!attr.inner_value) return code::text({});
    const StrippedValue stripped = strip_fragment_value(attr.inner_value->content);
    // When stripping finds a fragment, only its content is passed on; otherwise the inner value
    // goes through exactly as it was written.
    return code::text(stripped.fragment ? std::string(stripped.fragment->content) : attr.inner_value->content.str());
  }
  // An inner value that is present but empty still becomes a text, so only a missing one reaches
  // the `true` below.
  if (attr.inner_value) return code::text(attr.inner_value->content);
  return code::boolean(true);
}

std::string_view constructor_of(HtmlAttrKind kind) {
  switch (kind) {
    case HtmlAttrKind::Expression:
      return "ExprHtmlAttr";
    case HtmlAttrKind::Template:
      return "TemplateHtmlAttr";
    // `Meta` would land here too, but `lower_ordinary_attributes` refuses it before asking for a
    // constructor.
    default:
      return "StaticHtmlAttr";
  }
}

}  // namespace

// The caller names the constructor instead of having it derived from the kind, which lets a
// `#c-key` attribute, whose kind is `Meta`, be built as `ExprHtmlAttr`.
CodeNode lower_attribute(const HtmlAttr& attr, std::string_view constructor) {
  return code::call(constructor, code::items(code::source(), code::range(attr.token), code::text(attr.key.content),
                                             attribute_value(attr), code::plain_names(attr.used_variables)));
}

std::expected<CodeNode, TemplateCompileError> lower_ordinary_attributes(std::span<const HtmlAttr> attrs) {
  std::vector<CodeNode> calls;
  calls.reserve(attrs.size());
  for (const HtmlAttr& attr : attrs) {
    if (attr.kind == HtmlAttrKind::Meta) {
      return std::unexpected(TemplateCompileError::value("Internal error: '#c-*' attribute '" +
                                                         vesk::bounded_quote(attr.key.content) +
                                                         "' reached ordinary attribute compilation"));
    }
    // Calls are added in attribute order, and a later `Meta` attribute discards those already
    // built.
    calls.push_back(lower_attribute(attr, constructor_of(attr.kind)));
  }
  return code::tuple(std::move(calls));
}

}  // namespace tolvo::template_parser
