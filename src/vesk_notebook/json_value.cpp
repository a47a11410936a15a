// JsonValue: construction, copy, release and equality with explicit stacks.
#include "vesk_notebook/json_value.h"

#include <algorithm>
#include <new>
#include <utility>

namespace vesk {
namespace {

using PairStack = std::vector<std::pair<const JsonValue*, const JsonValue*>>;

// Tells whether a value has children that need a stack entry of their own. An empty array or
// object counts as flat, like a scalar, so copying and destroying can deal with it in place.
bool is_nonempty_container(const JsonValue& value) {
  return (value.is_array() && !value.as_array().empty()) || (value.is_object() && !value.as_object().empty());
}

// Objects up to this size match their keys by linear search; larger ones
// sort their keys first, so equality stays n log n.
constexpr size_t kLinearObject = 8;

// Matches the keys of two objects of equal size and pushes the pairs of
// values to compare; false when the key sets differ.
bool push_object_members(const JsonObject& a, const JsonObject& b, PairStack& stack) {
  // Equal sizes and unique keys make a one-way check enough: when every key of `a` is found in
  // `b`, `b` has no room for an extra one. A repeated key would break this reasoning.
  if (a.size() != b.size()) return false;
  const auto& am = a.members();
  const auto& bm = b.members();
  if (am.size() <= kLinearObject) {
    for (const JsonMember& m : am) {
      const JsonValue* other = b.find(m.key);
      if (other == nullptr) return false;
      stack.emplace_back(&m.value, other);
    }
    return true;
  }
  // Sorts pointers rather than members, so both objects keep their order and the addresses pushed
  // below are those of the original values.
  auto sorted = [](const std::vector<JsonMember>& members) {
    std::vector<const JsonMember*> out;
    out.reserve(members.size());
    for (const JsonMember& m : members) out.push_back(&m);
    std::sort(out.begin(), out.end(), [](const JsonMember* x, const JsonMember* y) { return x->key < y->key; });
    return out;
  };
  const std::vector<const JsonMember*> as = sorted(am), bs = sorted(bm);
  // With unique keys in sorted order, equal key sets agree at every index, so the first difference
  // proves that one object lacks a key of the other.
  for (size_t i = 0; i < as.size(); ++i) {
    if (as[i]->key != bs[i]->key) return false;
    stack.emplace_back(&as[i]->value, &bs[i]->value);
  }
  return true;
}

// Compares one level of `a` and `b`; pushes their children for later.
bool shallow_equal(const JsonValue& a, const JsonValue& b, PairStack& stack) {
  // The kinds must match before any accessor runs, because accessors read the union unchecked.
  // This is also what makes the integer 1 differ from the float 1.0.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case JsonValue::Kind::Null: return true;
    case JsonValue::Kind::Boolean: return a.as_boolean() == b.as_boolean();
    case JsonValue::Kind::Unsigned: return a.as_unsigned() == b.as_unsigned();
    case JsonValue::Kind::Signed: return a.as_signed() == b.as_signed();
    case JsonValue::Kind::Float: return a.as_float() == b.as_float();
    case JsonValue::Kind::String: return a.as_string() == b.as_string();
    case JsonValue::Kind::Array: {
      const JsonArray &x = a.as_array(), &y = b.as_array();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i) stack.emplace_back(&x[i], &y[i]);
      return true;
    }
    case JsonValue::Kind::Object: return push_object_members(a.as_object(), b.as_object(), stack);
  }
  return false;
}

// Finishes a comparison that shallow_equal or push_object_members began, taking the newest pair
// first. Nesting costs entries on this stack, not call frames. Pairs left behind by an early false
// are dropped with the caller's stack.
bool equal_walk(PairStack& stack) {
  while (!stack.empty()) {
    auto [a, b] = stack.back();
    stack.pop_back();
    if (!shallow_equal(*a, *b, stack)) return false;
  }
  return true;
}

// Moves every non-empty container among the children of `value` to
// `pending`, leaving null in its place.
void detach_nested(JsonValue& value, std::vector<JsonValue>& pending) {
  // For example, [[1], 2, []] gives up [1] and becomes [null, 2, []]. The empty array stays, since
  // destroying it leads no deeper.
  if (value.is_array()) {
    for (JsonValue& child : value.as_array())
      if (is_nonempty_container(child)) pending.push_back(std::move(child));
  } else if (value.is_object()) {
    for (JsonMember& member : value.as_object().members())
      if (is_nonempty_container(member.value)) pending.push_back(std::move(member.value));
  }
}

bool has_nested_container(const JsonValue& value) {
  if (value.is_array())
    return std::any_of(value.as_array().begin(), value.as_array().end(), is_nonempty_container);
  if (value.is_object())
    return std::any_of(value.as_object().members().begin(), value.as_object().members().end(),
                       [](const JsonMember& m) { return is_nonempty_container(m.value); });
  return false;
}

}  // namespace

JsonObject::JsonObject(std::vector<JsonMember> members) : members_(std::move(members)) {}

const JsonValue* JsonObject::find(std::string_view key) const {
  // The result points into `members_`, so an add that reallocates the vector leaves it dangling.
  for (const JsonMember& m : members_)
    if (m.key == key) return &m.value;
  return nullptr;
}

void JsonObject::add(std::string key, JsonValue value) { members_.push_back({std::move(key), std::move(value)}); }

bool operator==(const JsonObject& a, const JsonObject& b) {
  PairStack stack;
  return push_object_members(a, b, stack) && equal_walk(stack);
}

JsonValue JsonValue::from_unsigned(uint64_t value) {
  JsonValue v;
  v.kind_ = Kind::Unsigned;
  v.unsigned_ = value;
  return v;
}

JsonValue JsonValue::from_integer(int64_t value) {
  // Zero counts as non-negative, so a 5 made here equals a 5 from from_unsigned, and this function
  // stores only negative numbers as Signed.
  if (value >= 0) return from_unsigned(static_cast<uint64_t>(value));
  JsonValue v;
  v.kind_ = Kind::Signed;
  v.signed_ = value;
  return v;
}

JsonValue::JsonValue(JsonValue&& other) noexcept : kind_(Kind::Null), unsigned_(0) { move_from(std::move(other)); }

JsonValue::JsonValue(const JsonValue& other) : kind_(Kind::Null), unsigned_(0) {
  // Containers are copied level by level: each copied container is sized
  // first, so the addresses of its children stay put while they wait on the
  // stack for their own contents.
  std::vector<std::pair<const JsonValue*, JsonValue*>> stack;
  // Copies one level. Flat children are copied at once, which nests this constructor just one call
  // deep; non-empty containers get a null placeholder and a stack entry.
  auto copy_level = [&stack](const JsonValue& from, JsonValue& to) {
    switch (from.kind_) {
      case Kind::String: to = JsonValue(from.string_); return;
      case Kind::Array: {
        JsonArray items;
        items.reserve(from.array_.size());
        for (const JsonValue& child : from.array_)
          items.push_back(is_nonempty_container(child) ? JsonValue() : JsonValue(child));
        // The move hands the vector's buffer to `to`, so from here on the children must be
        // addressed through `to`, not `items`.
        to = JsonValue(std::move(items));
        for (size_t i = 0; i < from.array_.size(); ++i)
          if (is_nonempty_container(from.array_[i])) stack.emplace_back(&from.array_[i], &to.array_[i]);
        return;
      }
      case Kind::Object: {
        std::vector<JsonMember> members;
        members.reserve(from.object_.size());
        for (const JsonMember& m : from.object_.members())
          members.push_back({m.key, is_nonempty_container(m.value) ? JsonValue() : JsonValue(m.value)});
        to = JsonValue(JsonObject(std::move(members)));
        for (size_t i = 0; i < from.object_.size(); ++i)
          if (is_nonempty_container(from.object_.members()[i].value))
            stack.emplace_back(&from.object_.members()[i].value, &to.object_.members()[i].value);
        return;
      }
      default:
        to.kind_ = from.kind_;
        to.unsigned_ = from.unsigned_;  // every scalar lies in these 8 bytes
        return;
    }
  };
  copy_level(other, *this);
  while (!stack.empty()) {
    // The pair is copied out before the pop because copy_level pushes onto the same stack.
    auto [from, to] = stack.back();
    stack.pop_back();
    copy_level(*from, *to);
  }
}

JsonValue& JsonValue::operator=(const JsonValue& other) {
  if (this != &other) {
    // The copy is complete before the old value goes, so a failed allocation leaves this value
    // unchanged, and assigning a value from one of its own children works.
    JsonValue copy(other);
    *this = std::move(copy);
  }
  return *this;
}

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
  if (this != &other) {
    destroy();
    move_from(std::move(other));
  }
  return *this;
}

JsonValue::~JsonValue() { destroy(); }

void JsonValue::move_from(JsonValue&& other) noexcept {
  // Requires that this value holds no live string or container: placement new overwrites the union
  // without destroying what was there. Callers therefore start from null or run destroy first.
  kind_ = other.kind_;
  switch (kind_) {
    case Kind::String: new (&string_) std::string(std::move(other.string_)); break;
    case Kind::Array: new (&array_) JsonArray(std::move(other.array_)); break;
    case Kind::Object: new (&object_) JsonObject(std::move(other.object_)); break;
    default: unsigned_ = other.unsigned_; break;
  }
  // A moved-from string or container still needs its destructor, which destroy runs before setting
  // `other` to null.
  other.destroy();
}

void JsonValue::destroy() noexcept {
  // Nested containers are taken out one level at a time, so every value
  // destroyed here holds only scalars and empty containers.
  if (has_nested_container(*this)) {
    std::vector<JsonValue> pending;
    detach_nested(*this, pending);
    while (!pending.empty()) {
      // `next` loses its nested containers before it leaves scope, so its own destructor finds
      // none and calls stay shallow. For [[[1]]] the list holds [[1]], then [1].
      JsonValue next = std::move(pending.back());
      pending.pop_back();
      detach_nested(next, pending);
    }
  }
  switch (kind_) {
    case Kind::String: string_.~basic_string(); break;
    case Kind::Array: array_.~vector(); break;
    case Kind::Object: object_.~JsonObject(); break;
    default: break;
  }
  // The null state makes a second destroy harmless and leaves the union ready for move_from.
  kind_ = Kind::Null;
  unsigned_ = 0;
}

bool operator==(const JsonValue& a, const JsonValue& b) {
  PairStack stack;
  return shallow_equal(a, b, stack) && equal_walk(stack);
}

}  // namespace vesk
