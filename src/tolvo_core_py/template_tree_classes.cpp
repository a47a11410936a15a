// The classes of the template_parser submodule, in the order they are added.
#include "tolvo_core_py/registry.h"
#include "tolvo_core_py/tree_class.h"

namespace tolvo::py {
namespace {

// Pairs each public class name with the getter that supplies its class object. The getters are
// stored, not called, so filling the table creates no class. TemplateElement and Node appear only
// as base classes; their variant classes have getters of their own, declared in tree_class.h.
constexpr ClassEntry classes[] = {
    {"ParseDiagnostic", parse_diagnostic_class},
    {"Token", token_class},
    {"Comment", comment_class},
    {"HtmlAttrKind", html_attr_kind_class},
    {"FillDataField", fill_data_field_class},
    {"FillDataPattern", fill_data_pattern_class},
    {"HtmlAttr", html_attr_class},
    {"HtmlStartTag", html_start_tag_class},
    {"HtmlEndTag", html_end_tag_class},
    {"Expr", expr_class},
    {"Text", text_class},
    {"Node", node_class},
    {"TemplateElement", template_element_class},
    {"StaticNamedSlot", static_named_slot_class},
    {"Template", template_class},
    {"TagRules", tag_rules_class},
};

}  // namespace

std::span<const ClassEntry> template_parser_classes() { return classes; }

}  // namespace tolvo::py
