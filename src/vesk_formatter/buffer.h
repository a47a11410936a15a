// Buffers: where formatting rules write their elements.
//
// Rules never hold the document themselves. They receive a `Formatter`, a
// handle on the current `Buffer`, and write through it; the buffer decides
// where the elements go: into the document (`ElementBuffer`), into a
// temporary vector that becomes a shared list or a best-fitting variant, or
// through the flat-content rewriting (`FlatContentBuffer`). Every buffer gives
// access to the run's `FormatState`: the formatting context the rules read
// and the group id counter.
//
// The buffers are templates over the context type, so that this layer knows
// nothing of the language being formatted.
#pragma once

#include <any>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "vesk_formatter/flat_content.h"
#include "vesk_formatter/format_element.h"
#include "vesk_formatter/format_error.h"
#include "vesk_support/stop.h"

namespace vesk {

/// The result of a formatting rule.
using FormatResult = std::expected<void, FormatError>;

/// The state of one formatting run: the context the rules read and change,
/// then the group id counter, which starts at 1 and only grows.
template <class Context>
struct FormatState {
  explicit FormatState(Context context_) : context(std::move(context_)) {}

  Context context;
  uint32_t group_id_counter = 1;
  uint64_t memoized_fills = 0;  // memoized contents formatted so far (each is formatted once)
};

/// The counter's current value as a fresh id; the counter moves on by one.
/// Stops with "Group ID counter overflowed" once all 2^32 - 1 ids are used.
template <class Context>
GroupId next_group_id(FormatState<Context>& state) {
  const uint32_t id = state.group_id_counter;
  if (id == 0) [[unlikely]]
    stop("Group ID counter overflowed");
  state.group_id_counter = id + 1;
  return static_cast<GroupId>(id);
}

/// A remembered buffer position: an element count, or a value of the
/// buffer's own type.
class BufferSnapshot {
 public:
  static BufferSnapshot position(uint64_t count) { return BufferSnapshot(count); }
  static BufferSnapshot any(std::any value) { return BufferSnapshot(std::move(value)); }

  /// The element count; stops with "Tried to unwrap Any snapshot as a
  /// position." for an `Any` snapshot.
  uint64_t unwrap_position() const;
  /// The value of an `Any` snapshot; stops with "Tried to unwrap Position
  /// snapshot as Any snapshot." for a position, and with "Tried to unwrap
  /// snapshot of type <stored> as <T>" for a value of another type.
  template <class T>
  T unwrap_any() && {
    const std::any& value = any_value();
    if (value.type() != typeid(T)) wrong_type(value.type(), typeid(T));
    return std::any_cast<T>(std::move(std::get<std::any>(value_)));
  }

 private:
  explicit BufferSnapshot(uint64_t count) : value_(count) {}
  explicit BufferSnapshot(std::any value) : value_(std::move(value)) {}
  const std::any& any_value() const;
  [[noreturn]] static void wrong_type(const std::type_info& stored, const std::type_info& expected);

  std::variant<uint64_t, std::any> value_;
};

template <class Context>
class Formatter;

/// Where elements are written. Operations, in order: `write_element`,
/// `elements`, `write_fmt`, `state`, `state_mut`, `snapshot`,
/// `restore_snapshot`.
template <class Context>
class Buffer {
 public:
  virtual ~Buffer() = default;

  /// Appends `element`, or its rewritten form.
  virtual void write_element(FormatElement element) = 0;
  /// The elements written so far.
  virtual std::span<const FormatElement> elements() const = 0;
  /// Formats each argument (see `Formatter::write`) into a formatter over
  /// this buffer, in order, and returns the first error.
  template <class... Args>
  FormatResult write_fmt(Args&&... args);
  virtual const FormatState<Context>& state() const = 0;
  virtual FormatState<Context>& state_mut() = 0;
  /// The current position.
  virtual BufferSnapshot snapshot() = 0;
  /// Drops everything written after `snapshot`, which must come from this
  /// buffer, with no earlier snapshot of it restored since.
  virtual void restore_snapshot(BufferSnapshot snapshot) = 0;
  /// The vector that `write_element` appends every element to unchanged, if
  /// the buffer is one; formatters over it append there directly.
  virtual std::vector<FormatElement>* appended_vector() { return nullptr; }
};

/// A format object: anything that writes itself into a formatter.
template <class T, class Context>
concept FormatObject = requires(const T& object, Formatter<Context>& f) {
  { object.fmt(f) } -> std::same_as<FormatResult>;
};

/// A format function: a callable that writes into a formatter.
template <class T, class Context>
concept FormatFunction = std::is_invocable_r_v<FormatResult, const T&, Formatter<Context>&>;

/// The handle rules receive: a buffer that forwards every operation to the
/// buffer it refers to, except `write_fmt`, which formats with itself. The
/// run's state, and the vector of a buffer that only appends, are found once
/// when the formatter is made (a buffer's state and vector stay where they
/// are while the buffer lives), so that the rules' many reads of the context
/// and writes of elements take no virtual call.
template <class Context>
class Formatter final : public Buffer<Context> {
 public:
  explicit Formatter(Buffer<Context>& buffer)
      : buffer_(buffer), state_(&buffer.state_mut()), appended_(buffer.appended_vector()) {}

  // Inlined into the rules, which write most of a document's elements.
  [[gnu::always_inline]] void write_element(FormatElement element) override {
    if (appended_ != nullptr) [[likely]] {
      appended_->push_back(std::move(element));
    } else {
      buffer_.write_element(std::move(element));
    }
  }
  std::span<const FormatElement> elements() const override { return buffer_.elements(); }
  const FormatState<Context>& state() const override { return *state_; }
  FormatState<Context>& state_mut() override { return *state_; }
  BufferSnapshot snapshot() override { return buffer_.snapshot(); }
  void restore_snapshot(BufferSnapshot snapshot) override { buffer_.restore_snapshot(std::move(snapshot)); }
  std::vector<FormatElement>* appended_vector() override { return appended_; }

  const Context& context() const { return state_->context; }
  Context& context_mut() { return state_->context; }

  /// Writes the arguments in order and returns the first error: an element
  /// is written as it is; a format object (`fmt(f)`) or a format function
  /// (`fn(f)`) formats itself into this formatter.
  template <class... Args>
  FormatResult write_fmt(Args&&... args) {
    if constexpr (sizeof...(Args) == 1) {
      // The common case: the argument's result is the result, no copy.
      return write_argument(std::forward<Args>(args)...);
    } else {
      FormatResult result;
      (void)((result = write_argument(std::forward<Args>(args)), result.has_value()) && ...);
      return result;
    }
  }

 private:
  template <class Arg>
  FormatResult write_argument(Arg&& arg) {
    using T = std::remove_cvref_t<Arg>;
    if constexpr (std::is_same_v<T, FormatElement>) {
      write_element(FormatElement(std::forward<Arg>(arg)));
      return {};
    } else if constexpr (FormatObject<T, Context>) {
      return arg.fmt(*this);
    } else {
      static_assert(FormatFunction<T, Context>, "a format argument is an element, a format object or function");
      return arg(*this);
    }
  }

  Buffer<Context>& buffer_;
  FormatState<Context>* state_;
  std::vector<FormatElement>* appended_;  // null: every element goes through `buffer_`
};

template <class Context>
template <class... Args>
FormatResult Buffer<Context>::write_fmt(Args&&... args) {
  Formatter<Context> f(*this);
  return f.write_fmt(std::forward<Args>(args)...);
}

/// Stops with the outdated-snapshot message when a snapshot of `count`
/// elements is restored on a buffer holding only `current`.
void check_snapshot_position(uint64_t count, size_t current);

/// A buffer that appends to its own element vector (the document, for the
/// top-level buffer of a run).
template <class Context>
class ElementBuffer final : public Buffer<Context> {
 public:
  explicit ElementBuffer(FormatState<Context>& state, std::vector<FormatElement> elements = {})
      : elements_(std::move(elements)), state_(state) {}

  void write_element(FormatElement element) override { elements_.push_back(std::move(element)); }
  std::span<const FormatElement> elements() const override { return elements_; }
  const FormatState<Context>& state() const override { return state_; }
  FormatState<Context>& state_mut() override { return state_; }
  BufferSnapshot snapshot() override { return BufferSnapshot::position(elements_.size()); }
  void restore_snapshot(BufferSnapshot snapshot) override {
    const uint64_t count = snapshot.unwrap_position();
    check_snapshot_position(count, elements_.size());
    elements_.erase(elements_.begin() + static_cast<ptrdiff_t>(count), elements_.end());
  }
  std::vector<FormatElement>* appended_vector() override { return &elements_; }

  /// The vector written so far, taken out of the buffer.
  std::vector<FormatElement> take_elements() { return std::move(elements_); }
  std::vector<FormatElement>& element_vector() { return elements_; }

 private:
  std::vector<FormatElement> elements_;
  FormatState<Context>& state_;
};

/// A buffer that writes the flat-content rewriting of every element into an
/// inner buffer (see flat_content.h). Dropping it releases its cache of
/// cleaned shared lists.
template <class Context>
class FlatContentBuffer final : public Buffer<Context> {
 public:
  explicit FlatContentBuffer(Buffer<Context>& inner) : inner_(inner) {}
  ~FlatContentBuffer() override { release_soft_line_cache(); }

  void write_element(FormatElement element) override {
    filter_.write(std::move(element), [this](FormatElement e) { inner_.write_element(std::move(e)); });
  }
  std::span<const FormatElement> elements() const override { return inner_.elements(); }
  const FormatState<Context>& state() const override { return inner_.state(); }
  FormatState<Context>& state_mut() override { return inner_.state_mut(); }
  BufferSnapshot snapshot() override {
    return BufferSnapshot::any(Saved{inner_.snapshot(), filter_.skip_level()});
  }
  void restore_snapshot(BufferSnapshot snapshot) override {
    Saved saved = std::move(snapshot).template unwrap_any<Saved>();
    inner_.restore_snapshot(std::move(saved.inner));
    filter_.set_skip_level(saved.skip_level);
  }

  /// Releases the cache of cleaned shared lists (each cached pair loses one
  /// reference).
  void release_soft_line_cache() { filter_.cache().clear(); }
  const InternedCache& interned_cache() { return filter_.cache(); }

 private:
  struct Saved {
    BufferSnapshot inner;
    uint64_t skip_level;
  };

  Buffer<Context>& inner_;
  FlatContentFilter filter_;
};

/// Formats `content` into a temporary buffer over the same state and returns
/// it as one element: none when it wrote nothing, the element itself when it
/// wrote one, a `Shared` list of them when it wrote more. An error is
/// returned unchanged and the temporary elements released.
template <class Context, class Content>
std::expected<std::optional<FormatElement>, FormatError> intern(Formatter<Context>& f, const Content& content) {
  ElementBuffer<Context> buffer(f.state_mut());
  FormatResult result = buffer.write_fmt(content);
  if (!result) return std::unexpected(std::move(result.error()));
  std::vector<FormatElement> elements = buffer.take_elements();
  if (elements.empty()) return std::optional<FormatElement>();
  if (elements.size() == 1) return std::optional<FormatElement>(std::move(elements.front()));
  return std::optional<FormatElement>(FormatElement::shared(SharedElements(std::move(elements))));
}

/// Builds and writes one `BestFitting` element of `variants` (two or more,
/// flattest first), each formatted once between its entry tags into one
/// vector. A variant's error is returned and nothing is written.
template <class Context, class... Variants>
FormatResult format_best_fitting(Formatter<Context>& f, BestFittingMode mode, const Variants&... variants) {
  static_assert(sizeof...(Variants) >= 2, "best fitting needs the least and the most expanded variant");
  std::vector<FormatElement> elements;
  elements.reserve(8 * sizeof...(Variants));
  ElementBuffer<Context> buffer(f.state_mut(), std::move(elements));
  FormatResult result;
  auto write_variant = [&](const auto& variant) {
    buffer.write_element(FormatElement::start(TagKind::BestFittingEntry));
    result = buffer.write_fmt(variant);
    if (!result) return false;
    buffer.write_element(FormatElement::end(TagKind::BestFittingEntry));
    return true;
  };
  if (!(write_variant(variants) && ...)) return result;
  elements = buffer.take_elements();
  elements.shrink_to_fit();
  f.write_element(FormatElement::best_fitting(std::move(elements), mode));
  return {};
}

/// The result held by a memoized content: an element, none, or the error.
using MemoizedResult = std::expected<std::optional<FormatElement>, FormatError>;

/// A content formatted once and written any number of times: the first use
/// formats it (as `intern` does) into its cell; every use writes a copy of
/// the stored element (a `Shared` copy shares the list) or returns the stored
/// error. The content is formatted with the state of the first use.
template <class Context, class Content>
class MemoizedContent {
 public:
  explicit MemoizedContent(Content content) : content_(std::move(content)) {}

  /// Fills the cell if it is empty and returns it. Stops with "reentrant
  /// init" when the content uses its own cell while it is being formatted.
  const MemoizedResult& memoized_format(Formatter<Context>& f) const {
    if (cell_) return *cell_;
    MemoizedResult result = intern(f, content_);
    if (cell_) stop("reentrant init");
    ++f.state_mut().memoized_fills;
    cell_.emplace(std::move(result));
    return *cell_;
  }

  /// Writes the memoized result (`write_memoized`).
  FormatResult fmt(Formatter<Context>& f) const {
    const MemoizedResult& result = memoized_format(f);
    if (!result) return std::unexpected(result.error());
    if (*result) f.write_element(FormatElement(**result));
    return {};
  }

 private:
  Content content_;
  mutable std::optional<MemoizedResult> cell_;
};

/// A content that may be written only once: a second write is a broken
/// invariant and stops with "Tried to format a `format_once` at least twice.
/// This is not allowed. You may want to use `format_with` or
/// `format.memoized` instead.". Guards closures that a layout builds for one
/// place only (one best-fitting variant, say).
template <class Context, class Content>
class FormatOnce {
 public:
  explicit FormatOnce(Content content) : content_(std::move(content)) {}

  FormatResult fmt(Formatter<Context>& f) const {
    if (used_)
      stop("Tried to format a `format_once` at least twice. This is not allowed. You may want to use "
           "`format_with` or `format.memoized` instead.");
    used_ = true;
    return f.write_fmt(content_);
  }

 private:
  Content content_;
  mutable bool used_ = false;
};

/// Writes a memoized content: the format operation of `MemoizedContent`.
template <class Context, class Content>
FormatResult write_memoized(const MemoizedContent<Context, Content>& content, Formatter<Context>& f) {
  return content.fmt(f);
}

}  // namespace vesk
