// JsonValue: a JSON value as a notebook file holds it, with the notebook's
// own equality (integers and floats never equal, object key order ignored).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

class JsonValue;
struct JsonMember;

/// The elements of a JSON array, in order.
using JsonArray = std::vector<JsonValue>;

/// The members of a JSON object in the order the text gave them. Keys are
/// unique (the reader refuses duplicates; whoever builds an object by hand
/// keeps them unique). Equality ignores the order of the members.
class JsonObject {
 public:
  JsonObject() = default;
  explicit JsonObject(std::vector<JsonMember> members);

  const std::vector<JsonMember>& members() const { return members_; }
  std::vector<JsonMember>& members() { return members_; }
  size_t size() const;
  bool empty() const;

  /// The value of `key`, or null when there is none.
  const JsonValue* find(std::string_view key) const;
  /// Appends a member; `key` must not be present yet.
  void add(std::string key, JsonValue value);

  /// Same keys mapping to equal values, in any order.
  friend bool operator==(const JsonObject& a, const JsonObject& b);

 private:
  std::vector<JsonMember> members_;
};

/// One JSON value. Numbers keep the representation the text gave them: a
/// non-negative integer, a negative integer or a 64-bit float.
///
/// Building, copying, comparing and destroying a value never recurse on its
/// nesting depth, so any depth fits on a small stack.
class JsonValue {
 public:
  enum class Kind : uint8_t { Null, Boolean, Unsigned, Signed, Float, String, Array, Object };

  JsonValue() : kind_(Kind::Null), unsigned_(0) {}
  JsonValue(std::nullptr_t) : JsonValue() {}
  JsonValue(bool value) : kind_(Kind::Boolean), boolean_(value) {}
  /// A non-negative integer.
  static JsonValue from_unsigned(uint64_t value);
  /// An integer: stored as non-negative when it is, else as negative.
  static JsonValue from_integer(int64_t value);
  JsonValue(double value) : kind_(Kind::Float), float_(value) {}
  JsonValue(std::string value) : kind_(Kind::String), string_(std::move(value)) {}
  JsonValue(const char* value) : JsonValue(std::string(value)) {}
  JsonValue(JsonArray value);
  JsonValue(JsonObject value);

  JsonValue(const JsonValue& other);
  /// Leaves `other` null.
  JsonValue(JsonValue&& other) noexcept;
  JsonValue& operator=(const JsonValue& other);
  JsonValue& operator=(JsonValue&& other) noexcept;
  ~JsonValue();

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }
  bool is_boolean() const { return kind_ == Kind::Boolean; }
  /// Either integer representation.
  bool is_integer() const { return kind_ == Kind::Unsigned || kind_ == Kind::Signed; }
  bool is_string() const { return kind_ == Kind::String; }
  bool is_array() const { return kind_ == Kind::Array; }
  bool is_object() const { return kind_ == Kind::Object; }

  // Accessors; each requires the matching kind.
  bool as_boolean() const { return boolean_; }
  uint64_t as_unsigned() const { return unsigned_; }
  int64_t as_signed() const { return signed_; }
  double as_float() const { return float_; }
  const std::string& as_string() const { return string_; }
  std::string& as_string() { return string_; }
  const JsonArray& as_array() const { return array_; }
  JsonArray& as_array() { return array_; }
  const JsonObject& as_object() const { return object_; }
  JsonObject& as_object() { return object_; }

  /// Same kind and equal value: integers by value, floats by floating-point
  /// equality (so NaN is unequal to itself), strings byte for byte, arrays
  /// pairwise, objects by key whatever the order. An integer never equals a
  /// float, and a non-negative integer never equals a negative one.
  friend bool operator==(const JsonValue& a, const JsonValue& b);

 private:
  void destroy() noexcept;
  void move_from(JsonValue&& other) noexcept;

  Kind kind_;
  union {
    bool boolean_;
    uint64_t unsigned_;
    int64_t signed_;
    double float_;
    std::string string_;
    JsonArray array_;
    JsonObject object_;
  };
};

/// One member of a JSON object.
struct JsonMember {
  std::string key;
  JsonValue value;
};

inline JsonValue::JsonValue(JsonArray value) : kind_(Kind::Array), array_(std::move(value)) {}
inline JsonValue::JsonValue(JsonObject value) : kind_(Kind::Object), object_(std::move(value)) {}
inline size_t JsonObject::size() const { return members_.size(); }
inline bool JsonObject::empty() const { return members_.empty(); }

}  // namespace vesk
