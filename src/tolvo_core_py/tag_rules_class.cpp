// The TagRules class: a caller's validation rules for one tag.
#include "tolvo_core_py/tree_class.h"

namespace tolvo::py {
namespace {

using Rules = tp::TagRules;

// The order here must match the member pointers given to record_new in tag_rules_class, because
// names and members are paired by position. Swapping two names in only one place would store an
// argument in the wrong field, and fields of the same type would let that pass without a compile
// error.
constexpr const char* kTagRulesParams[] = {"allowed_attrs", "required_attrs", "allowed_slots", "required_slots",
                                           "slot_data_fields"};
constexpr Signature kTagRulesNew{"__new__", "TagRules", kTagRulesParams, 0, 0, {}};

void write_tag_rules_repr(std::string& out, const Rules& rules) {
  using tp::DebugField;
  // The fields follow the parameter order, so the text reads like the constructor call that would
  // set them.
  tp::write_record(out, "TagRules", tp::RecordLayout::Call,
                   std::tuple(DebugField{"allowed_attrs", rules.allowed_attrs},
                              DebugField{"required_attrs", rules.required_attrs},
                              DebugField{"allowed_slots", rules.allowed_slots},
                              DebugField{"required_slots", rules.required_slots},
                              DebugField{"slot_data_fields", rules.slot_data_fields}));
}

// Each entry binds one member at compile time through get_field, so a new rule needs an entry
// here, a parameter name, a member pointer in the constructor and a field in the repr. The null
// setters make the attributes read-only from Python, so a rule is changed by building a new
// TagRules. The all-null entry marks the end of the table and must stay last.
PyGetSetDef tag_rules_getset[] = {
    {"allowed_attrs", get_field<Rules, &Rules::allowed_attrs>, nullptr,
     "Allowed attributes. List of lists where inner lists mean \"one of\" (mutually exclusive).\n"
     "- If `None`, any attributes allowed.\n"
     "- If `Some(vec![])`, no attributes allowed.\n"
     "- If `Some([[\"c-name\", \"name\"]])`, the tag can have either \"c-name\" OR \"name\", but not both.\n"
     "- If `Some([[\"c-name\", \"name\"], [\"data\"]])`, the tag can have either \"c-name\" OR \"name\", but not "
     "both,\n"
     "  and can have \"data\" as well.",
     nullptr},
    {"required_attrs", get_field<Rules, &Rules::required_attrs>, nullptr,
     "Required attributes. List of lists where inner lists mean \"one of\"\n"
     "(at least one from each inner list must be present).\n"
     "- If `[]`, no attributes required.\n"
     "- If `[[\"id\", \"c-id\"]]`, at least one of \"id\" or \"c-id\" must be present.\n"
     "- If `[[\"id\", \"c-id\", \"c-bind\"], [\"data\"]]`, at least one of \"id\" or \"c-id\" or \"c-bind\" must be "
     "present,\n"
     "  and \"data\" can be present as well.",
     nullptr},
    {"allowed_slots", get_field<Rules, &Rules::allowed_slots>, nullptr,
     "Allowed slot names (for `<c-fill>` tags).\n"
     "- If `None`, any slot names allowed.\n"
     "- If `Some(vec![])`, no slots allowed (component cannot have fills).\n"
     "- If `Some(vec![\"default\", \"footer\"])`, only \"default\" and \"footer\" slots are allowed.",
     nullptr},
    {"required_slots", get_field<Rules, &Rules::required_slots>, nullptr,
     "Required slot names.\n"
     "- If `[]`, no slots required.\n"
     "- If `vec![\"default\"]`, the \"default\" slot must be present (either as explicit `<c-fill "
     "name=\"default\">` or as body content).\n"
     "- If `vec![\"default\", \"footer\"]`, both \"default\" and \"footer\" slots must be present.",
     nullptr},
    {"slot_data_fields", get_field<Rules, &Rules::slot_data_fields>, nullptr,
     "Statically known slot-data fields, keyed by slot name.\n"
     "- A missing slot key means its data shape is unknown and is not checked.\n"
     "- A present key with an empty list means the slot has a known empty shape.\n"
     "- Explicit fields in a direct `<c-fill data=\"{ ... }\">` binding must\n"
     "  belong to the effective statically named slot's list.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// Compared and hashed by identity: no comparison slot.
PyTypeObject* tag_rules_class() {
  // The type is created on the first call and shared by later ones. The doc opens with the class
  // name and a parameter list ended by `--`, which CPython splits off as `__text_signature__`;
  // renaming the class in `.name` alone would break that split. With no comparison slot, two
  // TagRules built from equal arguments are unequal and take separate places in a set or dict.
  static PyTypeObject* cell = create_tree_class<Rules>({
      .name = "TagRules",
      .doc = "TagRules(allowed_attrs=None, required_attrs=..., allowed_slots=None, required_slots=..., "
             "slot_data_fields=...)\n--\n\n"
             "Attribute validation rules for special tags\n\n"
             "Omitted arguments take their defaults: no restriction for `allowed_attrs` and\n"
             "`allowed_slots` (None), nothing required for `required_attrs` and\n"
             "`required_slots` (empty lists), and no known slot-data shapes for\n"
             "`slot_data_fields` (an empty mapping).",
      .ctor = &record_new<Rules, Rules, kTagRulesNew, &Rules::allowed_attrs, &Rules::required_attrs,
                          &Rules::allowed_slots, &Rules::required_slots, &Rules::slot_data_fields>,
      .getset = tag_rules_getset,
      .repr = &repr_slot<Rules, write_tag_rules_repr>,
  });
  return cell;
}

// Starts from a default-constructed value and lets extract_field fill it from the Python object.
// On failure the error is returned in its place, so a partly filled value never reaches the
// caller. On success the caller owns the returned Rules.
PyResult<Rules> extract_tag_rules(PyObject* obj) {
  Rules value;
  TOLVO_TRY_VOID(extract_field(obj, value));
  return value;
}

}  // namespace tolvo::py
