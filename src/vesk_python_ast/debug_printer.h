// DebugPrinter: the one-line debug text of a tree over its field tables,
// streamed into a DebugWriter with an explicit stack of frames, so no depth
// of nesting reaches the C stack.
//
// Internal to this library. Shapes: a record prints "Name { f: v, g: w }";
// a tagged union "Variant(value)", or the variant name alone for a variant
// without data; a box the value it holds; an optional "None" or "Some(v)"; a
// list "[a, b]". `Vocabulary` supplies the rest:
//
//   template <class T> static constexpr bool is_leaf;   // printed as a whole
//   static void print_leaf(DebugPrinter&, const T&);     // for those types
//   static std::string_view union_name(const U&);       // variant of a NodeUnion
//   static std::string_view alternative_name(const V&);  // of a std::variant
//   template <class T> static constexpr bool is_marker;  // variant without data
//
// A frame is a record resumed at one field, a list resumed at one element, or
// a closing text. Values printed as a whole (leaves, and boxes, optionals and
// lists of them) are written as soon as they are reached; everything else is
// pushed, its place kept by the frame of its parent. Once a write is refused
// nothing more is written.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "vesk_python_ast/debug_text.h"
#include "vesk_python_ast/field_table.h"
#include "vesk_python_ast/walk_stack.h"
#include "vesk_unicode/debug_quote.h"

namespace vesk::detail {

template <class Vocabulary>
class DebugPrinter {
 public:
  explicit DebugPrinter(DebugWriter& out) : out_(out) {}

  /// Prints `value` whole; false when a write was refused.
  template <class T>
  bool print(const T& value) {
    this->value(value);
    while (ok_ && !frames_.empty()) {
      const Frame frame = frames_.pop();
      frame.resume(*this, frame.node, frame.index);
    }
    return ok_;
  }

  /// Writes `text` unless an earlier write was refused.
  void write(std::string_view text) {
    if (ok_) ok_ = out_.write(text);
  }
  /// Writes `text` between double quotes, escaped (vesk_unicode/debug_quote.h).
  void write_quoted(std::string_view text) {
    if (ok_) ok_ = write_debug_quoted(text, [this](std::string_view piece) { return out_.write(piece); });
  }
  /// Writes `n` in decimal.
  void write_decimal(uint64_t n) {
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    write(std::string_view(digits, static_cast<size_t>(end - digits)));
  }

 private:
  struct Frame {
    void (*resume)(DebugPrinter&, const void* node, uint32_t index);
    const void* node;
    uint32_t index;
  };

  template <class T>
  static constexpr bool is_inline() {
    if constexpr (Vocabulary::template is_leaf<T>) {
      return true;
    } else if constexpr (is_box<T> || is_optional<T>) {
      return is_inline<std::remove_cvref_t<decltype(*std::declval<const T&>())>>();
    } else if constexpr (is_list<T>) {
      return is_inline<std::remove_cvref_t<decltype(*std::declval<const T&>().begin())>>();
    } else {
      return false;
    }
  }

  void push(void (*resume)(DebugPrinter&, const void*, uint32_t), const void* node, uint32_t index) {
    frames_.push(Frame{resume, node, index});
  }
  static void resume_text(DebugPrinter& p, const void* text, uint32_t length) {
    p.write(std::string_view(static_cast<const char*>(text), length));
  }
  /// Writes `closer` once everything pushed after it is printed.
  void push_closer(std::string_view closer) {
    push(&resume_text, closer.data(), static_cast<uint32_t>(closer.size()));
  }

  /// Prints `v` at once when it is inline, else writes its opening and pushes
  /// the rest.
  template <class T>
  void value(const T& v) {
    if constexpr (Vocabulary::template is_leaf<T>) {
      Vocabulary::print_leaf(*this, v);
    } else if constexpr (is_box<T>) {
      value(*v);
    } else if constexpr (is_optional<T>) {
      if (!v) {
        write("None");
        return;
      }
      write("Some(");
      wrapped(*v);
    } else if constexpr (is_list<T>) {
      write("[");
      using Element = std::remove_cvref_t<decltype(*v.begin())>;
      if constexpr (is_inline<Element>()) {
        bool first = true;
        for (const Element& element : v) {
          if (!first) write(", ");
          first = false;
          value(element);
        }
        write("]");
      } else {
        resume_list<T>(*this, &v, 0);
      }
    } else if constexpr (is_node_union<T>) {
      write(Vocabulary::union_name(v));
      write("(");
      push_closer(")");
      v.visit([&](const auto& record) { value(record); });
    } else if constexpr (is_std_variant<T>) {
      const auto& variant = VariantAccess<T>::get(v);
      write(Vocabulary::alternative_name(variant));
      std::visit(
          [this](const auto& alternative) {
            using A = std::remove_cvref_t<decltype(alternative)>;
            if constexpr (!Vocabulary::template is_marker<A>) {
              write("(");
              wrapped(alternative);
            }
          },
          variant);
    } else {
      static_assert(Record<T>, "a field type without a field table");
      write(RecordFields<T>::name);
      push(&resume_record<T, 0>, &v, 0);
    }
  }

  /// Prints `v` followed by ")".
  template <class T>
  void wrapped(const T& v) {
    if constexpr (is_inline<T>()) {
      value(v);
      write(")");
    } else {
      push_closer(")");
      value(v);
    }
  }

  template <class L>
  static void resume_list(DebugPrinter& p, const void* node, uint32_t index) {
    const L& list = *static_cast<const L*>(node);
    if (index == list.size()) {
      p.write("]");
      return;
    }
    if (index > 0) p.write(", ");
    p.push(&resume_list<L>, node, index + 1);
    p.value(list[index]);
  }

  /// Prints the fields of a record from field I on.
  template <class R, size_t I>
  static void resume_record(DebugPrinter& p, const void* node, uint32_t) {
    if constexpr (I == kFieldCount<R>) {
      p.write(" }");
    } else {
      const R& record = *static_cast<const R*>(node);
      constexpr const auto& field = std::get<I>(RecordFields<R>::fields);
      p.write(I == 0 ? " { " : ", ");
      p.write(field.name);
      p.write(": ");
      using Value = std::remove_cvref_t<decltype(field.get(record))>;
      if constexpr (is_inline<Value>()) {
        p.value(field.get(record));
        resume_record<R, I + 1>(p, node, 0);
      } else {
        static_assert(std::is_lvalue_reference_v<decltype(field.get(record))>,
                      "a computed field must be a leaf: the printer keeps pointers to the values it pushes");
        p.push(&resume_record<R, I + 1>, node, 0);
        p.value(field.get(record));
      }
    }
  }

  DebugWriter& out_;
  bool ok_ = true;
  WalkStack<Frame> frames_;
};

}  // namespace vesk::detail
