// Conversions between Python objects and the system's values at the boundary.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvo_core_py/failure.h"
#include "tolvo_core_py/ref.h"

namespace tolvo::py {

/// TypeError "'{type}' object cannot be cast as '{target}'".
Failure cast_error(PyObject* obj, std::string_view target);

/// Reports a failed conversion of parameter `param`: an exception that is
/// exactly TypeError becomes a new TypeError "argument '{param}': {message}"
/// whose __cause__ is the original; any other failure passes unchanged.
Failure argument_error(std::string_view param, Failure inner);

/// Applies `argument_error` to the failure of `result`, if any.
template <class T>
PyResult<T> for_argument(std::string_view param, PyResult<T> result) {
  if (!result) return std::unexpected(argument_error(param, std::move(result.error())));
  return result;
}

/// A `str` (or subclass) as UTF-8 text, borrowed from the object for as long
/// as the object lives.
PyResult<std::string_view> extract_str(PyObject* obj);
/// nullptr (omitted) or None gives no text; anything else as `extract_str`.
PyResult<std::optional<std::string_view>> extract_optional_str(PyObject* obj);
/// Opens a sequence argument for reading by iteration. A bare `str` is
/// refused with TypeError "Can't extract `str` to `Vec`", an object that is
/// neither a sequence nor a collections.abc.Sequence with the cast error
/// naming "Sequence". Returns the iterator; `capacity` receives the length the
/// object reports when it is usable as a capacity hint, else 0 (the length is
/// only a hint: a failing or absurd one is ignored).
PyResult<PyRef> open_sequence(PyObject* obj, size_t& capacity);
/// The next item of `iter` as a new reference, an empty PyRef at the end, or
/// the failure the iteration raised.
PyResult<PyRef> next_item(PyObject* iter);

/// Reads a sequence argument (see open_sequence) into a vector, converting
/// each item with `extract_item(PyObject*) -> PyResult<T>`; the first failing
/// item decides the error, unwrapped.
template <class T, class F>
PyResult<std::vector<T>> extract_vec(PyObject* obj, F&& extract_item) {
  size_t capacity = 0;
  PyRef iter = TOLVO_TRY(open_sequence(obj, capacity));
  std::vector<T> out;
  out.reserve(capacity);
  for (;;) {
    PyRef item = TOLVO_TRY(next_item(iter.get()));
    if (!item) return out;
    out.push_back(TOLVO_TRY(extract_item(item.get())));
  }
}

/// A sequence of `str` (a bare `str` is refused) as owned texts.
PyResult<std::vector<std::string>> extract_str_vec(PyObject* obj);

/// A sequence of `str` read as views of the items' UTF-8 texts. A list or
/// tuple is read in place and kept; the items of any other iterable are
/// kept one by one. The views stay valid while this lives and no Python
/// code runs. Up to kInline texts are held without an allocation.
class StrViews {
 public:
  static constexpr size_t kInline = 16;
  StrViews() = default;
  StrViews(const StrViews&) = delete;
  StrViews& operator=(const StrViews&) = delete;

  std::span<const std::string_view> texts() const { return texts_; }

 private:
  friend PyResult<void> extract_str_views(PyObject* obj, StrViews& out);
  std::array<std::byte, kInline * sizeof(std::string_view)> inline_{};
  std::pmr::monotonic_buffer_resource buffer_{inline_.data(), inline_.size()};
  std::pmr::vector<std::string_view> texts_{&buffer_};
  PyRef sequence_;
  std::vector<PyRef> items_;
};
/// Reads a sequence of `str` as extract_str_vec does (the same refusals),
/// without copying the texts, into `out` (empty).
PyResult<void> extract_str_views(PyObject* obj, StrViews& out);

/// Walks the items of a dict in its order while conversions of the items may
/// run Python code. A dict whose size changes during the walk stops the call
/// with "dictionary changed size during iteration"; one that yields more items
/// than it had at the start with "dictionary keys changed during iteration".
class DictItems {
 public:
  /// `dict` must be a dict (or subclass) and outlive the walk.
  explicit DictItems(PyObject* dict);
  /// Sets `key` and `value` to new references to the next item; false at the end.
  bool next(PyRef& key, PyRef& value);

 private:
  PyObject* dict_;
  Py_ssize_t size_;       // the number of items at the start
  Py_ssize_t pos_ = 0;    // PyDict_Next's position
  Py_ssize_t taken_ = 0;  // items taken so far
};
/// A `dict` or subclass (borrowed).
PyResult<PyObject*> extract_dict(PyObject* obj);
/// A `bool` (NumPy booleans too); ints are refused.
PyResult<bool> extract_bool(PyObject* obj);
/// An `int` (or object with __index__) from 0 to 2^64-1.
PyResult<uint64_t> extract_u64(PyObject* obj);

/// An `int` (or object with __index__) of a fixed width. Anything else is the
/// interpreter's TypeError; a value outside the width is OverflowError "out
/// of range integral type conversion attempted" (for signed 64 bits, the
/// interpreter's own OverflowError).
PyResult<int32_t> extract_i32(PyObject* obj);
PyResult<uint8_t> extract_u8(PyObject* obj);
PyResult<uint32_t> extract_u32(PyObject* obj);
PyResult<int64_t> extract_i64(PyObject* obj);

/// True when `obj` passes the interpreter's sequence check or is an instance
/// of collections.abc.Sequence; a failure when that check itself fails.
PyResult<bool> is_sequence(PyObject* obj);
/// True when `obj` is an instance of collections.abc.Sequence (registered
/// types included); a failure when that check itself fails.
PyResult<bool> is_abc_sequence(PyObject* obj);

// Result builders. Each returns a new reference or the interpreter's failure.
PyResult<PyRef> to_py(std::string_view text);
PyResult<PyRef> to_py(uint64_t value);
PyResult<PyRef> to_py_bool(bool value);
PyResult<PyRef> to_py(const std::vector<std::string>& texts);
PyResult<PyRef> to_py_pair(uint64_t a, uint64_t b);
PyResult<PyRef> none();

/// A new tuple taking over `items` (all must be set).
PyResult<PyRef> make_tuple(std::vector<PyRef> items);
/// A new list taking over `items` (all must be set).
PyResult<PyRef> make_list(std::vector<PyRef> items);

}  // namespace tolvo::py
