// Argument conversions, the cast error and result builders.
#include "tolvo_core_py/convert.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>

#include "tolvo_core_py/once.h"
#include "vesk_source_file/byte_search.h"
#include "vesk_support/stop.h"

namespace tolvo::py {
namespace {

// Either Python call can fail, and the error is then cleared and a placeholder returned, so
// building a message never leaves a second exception pending. The characters belong to `name`, so
// they are copied out before it is released.
std::string type_name_of(PyObject* obj) {
  PyRef name = PyRef::steal(PyType_GetQualName(Py_TYPE(obj)));
  Py_ssize_t size = 0;
  const char* data = name ? PyUnicode_AsUTF8AndSize(name.get(), &size) : nullptr;
  if (data == nullptr) {
    PyErr_Clear();
    return "<failed to extract type name>";
  }
  return std::string(data, static_cast<size_t>(size));
}

// collections.abc.Sequence, imported once per process.
PyObject* abc_sequence_type() {
  static std::once_flag flag;
  static PyObject* cell = nullptr;
  if (cell != nullptr) return cell;
  run_once_releasing_gil(flag, [] {
    PyRef module = PyRef::steal(PyImport_ImportModule("collections.abc"));
    PyRef type = module ? PyRef::steal(PyObject_GetAttrString(module.get(), "Sequence")) : PyRef();
    if (!type || !PyType_Check(type.get())) {
      PyErr_Clear();
      // A failed import does not become a Python exception: the pending error is cleared and the
      // call goes to vesk::stop.
      vesk::stop("failed to import collections.abc.Sequence");
    }
    // The static takes over the reference and nothing gives it back, so the pointer returned to
    // callers stays valid.
    cell = type.release();
    return true;
  });
  return cell;
}

}  // namespace

// The type appears under its qualified name without its module: a class Inner nested in Outer
// gives "'Outer.Inner' object cannot be cast as 'str'".
Failure cast_error(PyObject* obj, std::string_view target) {
  std::string msg = "'" + type_name_of(obj) + "' object cannot be cast as '";
  msg += target;
  msg += "'";
  return Failure(PyExc_TypeError, std::move(msg));
}

Failure argument_error(std::string_view param, Failure inner) {
  if (inner.type() != PyExc_TypeError) return inner;
  std::string msg = "argument '";
  msg += param;
  msg += "': ";
  msg += inner.message();
  Failure outer(PyExc_TypeError, std::move(msg));
  PyObject* outer_instance = outer.instance();
  // Creating the exception object can itself fail or give another type. There is then nothing to
  // attach a cause to, and the failure is returned without one.
  if (outer_instance == nullptr || Py_TYPE(outer_instance) != reinterpret_cast<PyTypeObject*>(PyExc_TypeError)) {
    return outer;
  }
  PyObject* cause = inner.instance();
  // PyException_SetCause steals the reference it is given, so one is added first. The X form
  // allows a null cause, which PyException_SetCause takes as "no cause".
  Py_XINCREF(cause);
  PyException_SetCause(outer_instance, cause);
  return outer;
}

PyResult<std::string_view> extract_str(PyObject* obj) {
  if (!PyUnicode_Check(obj)) return std::unexpected(cast_error(obj, "str"));
  if (PyUnicode_IS_COMPACT_ASCII(obj)) {
    // An ASCII text is its own UTF-8.
    return std::string_view(static_cast<const char*>(PyUnicode_DATA(obj)),
                            static_cast<size_t>(PyUnicode_GET_LENGTH(obj)));
  }
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(obj, &size);
  if (data == nullptr) return fail_fetched();
  return std::string_view(data, static_cast<size_t>(size));
}

PyResult<std::optional<std::string_view>> extract_optional_str(PyObject* obj) {
  if (obj == nullptr || obj == Py_None) return std::optional<std::string_view>();
  auto text = extract_str(obj);
  if (!text) return std::unexpected(std::move(text.error()));
  return std::optional<std::string_view>(*text);
}

PyResult<bool> is_sequence(PyObject* obj) {
  // The cheap slot test settles lists, tuples and classes with __getitem__. Only objects it
  // rejects pay for the slower instance check.
  if (PySequence_Check(obj)) return true;
  return is_abc_sequence(obj);
}

PyResult<bool> is_abc_sequence(PyObject* obj) {
  // The check goes through the metaclass of Sequence and may run Python code, hence the third
  // result, -1, for a raised exception.
  int r = PyObject_IsInstance(obj, abc_sequence_type());
  if (r < 0) return fail_fetched();
  return r == 1;
}

PyResult<PyRef> open_sequence(PyObject* obj, size_t& capacity) {
  capacity = 0;
  // This test has to come first: a `str` passes the sequence check below and would otherwise be
  // read as a list of its characters.
  if (PyUnicode_Check(obj)) return fail_type_error("Can't extract `str` to `Vec`");
  if (!TOLVO_TRY(is_sequence(obj))) return std::unexpected(cast_error(obj, "Sequence"));
  Py_ssize_t hint = PyObject_Size(obj);
  if (hint < 0) {
    // A failing __len__ leaves an exception set. It must be cleared, or later PyErr_Occurred tests
    // would take it for their own failure.
    PyErr_Clear();
  } else if (hint <= (1 << 20)) {
    // Lengths up to 1,048,576 are passed on. A reported length of 2,000,000 leaves `capacity` at
    // 0, and the caller's vector simply grows as items arrive, so a false length cannot force a
    // huge allocation.
    capacity = static_cast<size_t>(hint);
  }
  PyRef iter = PyRef::steal(PyObject_GetIter(obj));
  if (!iter) return fail_fetched();
  return iter;
}

PyResult<PyRef> next_item(PyObject* iter) {
  PyRef item = PyRef::steal(PyIter_Next(iter));
  // PyIter_Next returns null both at the end and on an error; only the pending exception tells
  // them apart.
  if (!item && PyErr_Occurred()) return fail_fetched();
  return item;
}

PyResult<std::vector<std::string>> extract_str_vec(PyObject* obj) {
  // The text is copied because extract_vec drops its reference to the item after each round, which
  // may free the characters behind a view.
  return extract_vec<std::string>(obj, [](PyObject* item) -> PyResult<std::string> {
    return std::string(TOLVO_TRY(extract_str(item)));
  });
}

PyResult<void> extract_str_views(PyObject* obj, StrViews& out) {
  if (PyList_CheckExact(obj) || PyTuple_CheckExact(obj)) {
    // Converting the items runs no Python code, so the sequence cannot
    // change under the views.
    out.sequence_ = PyRef::borrow(obj);
    // These macros read the object's item array directly and are valid only for lists and tuples.
    // Subclasses fail the exact check above and take the iterator path, so an overridden __iter__
    // is respected.
    const Py_ssize_t size = PySequence_Fast_GET_SIZE(obj);
    PyObject** items = PySequence_Fast_ITEMS(obj);
    // One reservation of the exact size matters because a monotonic buffer does not reuse freed
    // blocks: growing step by step would use up the inline space on abandoned arrays.
    out.texts_.reserve(static_cast<size_t>(size));
    for (Py_ssize_t i = 0; i < size; ++i) out.texts_.push_back(TOLVO_TRY(extract_str(items[i])));
    return {};
  }
  size_t capacity = 0;
  PyRef iter = TOLVO_TRY(open_sequence(obj, capacity));
  out.items_.reserve(capacity);
  out.texts_.reserve(capacity);
  for (;;) {
    PyRef item = TOLVO_TRY(next_item(iter.get()));
    if (!item) return {};
    out.texts_.push_back(TOLVO_TRY(extract_str(item.get())));
    // The iterator may have handed out the only reference to the item, so it is kept to hold the
    // viewed text alive. Moving the PyRef does not move the string object, so the view just stored
    // stays right.
    out.items_.push_back(std::move(item));
  }
}

DictItems::DictItems(PyObject* dict) : dict_(dict), size_(PyDict_Size(dict)) {}

bool DictItems::next(PyRef& key, PyRef& value) {
  // Tested before each step, because the caller may have run Python code since the last one and
  // PyDict_Next must not continue over a resized dict.
  if (PyDict_Size(dict_) != size_) vesk::stop("dictionary changed size during iteration");
  PyObject* k = nullptr;
  PyObject* v = nullptr;
  if (!PyDict_Next(dict_, &pos_, &k, &v)) return false;
  // Catches changes that keep the size: with 2 items at the start, code that deletes one key and
  // adds another each round could yield a third item, and 3 > 2 stops here.
  if (++taken_ > size_) vesk::stop("dictionary keys changed during iteration");
  // PyDict_Next lends its references. Own ones are taken so that key and value survive if
  // converting them removes the entry.
  key = PyRef::borrow(k);
  value = PyRef::borrow(v);
  return true;
}

PyResult<PyObject*> extract_dict(PyObject* obj) {
  if (!PyDict_Check(obj)) return std::unexpected(cast_error(obj, "dict"));
  return obj;
}

PyResult<bool> extract_bool(PyObject* obj) {
  // Identity is enough, as `bool` has just two instances and cannot be subclassed.
  if (obj == Py_True) return true;
  if (obj == Py_False) return false;
  // NumPy's boolean scalar, recognised by its type name so NumPy need not be
  // imported.
  PyRef name = PyRef::steal(PyType_GetQualName(Py_TYPE(obj)));
  PyRef module = PyRef::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj)), "__module__"));
  // A failed name or module lookup is not reported; the object then ends in the cast error below.
  PyErr_Clear();
  if (name && module && PyUnicode_Check(name.get()) && PyUnicode_Check(module.get()) &&
      PyUnicode_CompareWithASCIIString(module.get(), "numpy") == 0 &&
      (PyUnicode_CompareWithASCIIString(name.get(), "bool_") == 0 ||
       PyUnicode_CompareWithASCIIString(name.get(), "bool") == 0)) {
    int truth = PyObject_IsTrue(obj);
    if (truth < 0) return fail_fetched();
    return truth == 1;
  }
  return std::unexpected(cast_error(obj, "bool"));
}

PyResult<uint64_t> extract_u64(PyObject* obj) {
  // __index__ is what separates integers from numbers in general: a float such as 2.0 is refused
  // with TypeError instead of being truncated.
  PyRef index = PyRef::steal(PyNumber_Index(obj));
  if (!index) return fail_fetched();
  unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
  // The error value equals 2^64-1, which is also a valid result, so a pending exception has to
  // confirm the failure.
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return fail_fetched();
  return static_cast<uint64_t>(value);
}

PyResult<int64_t> extract_i64(PyObject* obj) {
  PyRef index = PyRef::steal(PyNumber_Index(obj));
  if (!index) return fail_fetched();
  long long value = PyLong_AsLongLong(index.get());
  if (value == -1 && PyErr_Occurred()) return fail_fetched();
  return static_cast<int64_t>(value);
}

namespace {

// An integer within [min, max]; wider values (beyond 64 bits too) are the
// narrow conversion's OverflowError.
template <class T>
PyResult<T> extract_narrow(PyObject* obj) {
  PyRef index = PyRef::steal(PyNumber_Index(obj));
  if (!index) return fail_fetched();
  int overflow = 0;
  long long value = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
  // On overflow the call also returns -1 but sets no exception, only the flag. The flag is
  // therefore tested here too, and such values go on to the range check.
  if (value == -1 && overflow == 0 && PyErr_Occurred()) return fail_fetched();
  // For uint8_t, 256 and -1 fail the limits, while 2**70 does not fit long long and is caught by
  // `overflow`. The limits of each type used here fit in long long, so the comparison is exact.
  if (overflow != 0 || value < static_cast<long long>(std::numeric_limits<T>::min()) ||
      value > static_cast<long long>(std::numeric_limits<T>::max())) {
    return fail(PyExc_OverflowError, "out of range integral type conversion attempted");
  }
  return static_cast<T>(value);
}

}  // namespace

PyResult<int32_t> extract_i32(PyObject* obj) { return extract_narrow<int32_t>(obj); }
PyResult<uint8_t> extract_u8(PyObject* obj) { return extract_narrow<uint8_t>(obj); }
PyResult<uint32_t> extract_u32(PyObject* obj) { return extract_narrow<uint32_t>(obj); }

namespace {

// Decodes the valid UTF-8 `text` (at most kShortText bytes) into `out`,
// returning the number of code points and setting `widest` to the largest;
// -1 when `text` is not valid UTF-8 (overlong forms, surrogates and code
// points beyond U+10FFFF included).
constexpr size_t kShortText = 256;
// `out` needs room for text.size() entries, since each code point takes at least one byte. For
// example C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. `widest` is set only on success.
ptrdiff_t decode_short_utf8(std::string_view text, char32_t* out, char32_t& widest) {
  const auto* at = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = at + text.size();
  const auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
  char32_t* write = out;
  char32_t seen = 0;
  while (at < end) {
    const unsigned char c = *at;
    char32_t cp;
    if (c < 0x80) {
      cp = c;
      at += 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      // The length is tested before any following byte is read, so a sequence cut off at the end
      // is refused without reading past it. Lead bytes C0 and C1 could only start overlong forms
      // and fall through to the last branch.
      if (end - at < 2 || !continuation(at[1])) return -1;
      cp = (static_cast<char32_t>(c & 0x1F) << 6) | (at[1] & 0x3F);
      at += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      if (end - at < 3 || !continuation(at[1]) || !continuation(at[2])) return -1;
      cp = (static_cast<char32_t>(c & 0x0F) << 12) | (static_cast<char32_t>(at[1] & 0x3F) << 6) | (at[2] & 0x3F);
      // The lead byte alone does not rule these out: E0 80 80 decodes to 0, an overlong form, and
      // ED A0 80 to 0xD800, a surrogate.
      if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
      at += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      if (end - at < 4 || !continuation(at[1]) || !continuation(at[2]) || !continuation(at[3])) return -1;
      cp = (static_cast<char32_t>(c & 0x07) << 18) | (static_cast<char32_t>(at[1] & 0x3F) << 12) |
           (static_cast<char32_t>(at[2] & 0x3F) << 6) | (at[3] & 0x3F);
      // F4 90 80 80 decodes to 0x110000, just past the last code point, although F4 is a valid
      // lead byte.
      if (cp < 0x10000 || cp > 0x10FFFF) return -1;
      at += 4;
    } else {
      return -1;
    }
    seen = std::max(seen, cp);
    *write++ = cp;
  }
  widest = seen;
  return write - out;
}

// The narrowing cast loses nothing as long as `Unit` matches the width the string was created with
// for its widest code point.
template <class Unit>
void store_units(const char32_t* code_points, size_t count, void* data) {
  auto* out = static_cast<Unit*>(data);
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<Unit>(code_points[i]);
}

}  // namespace

PyResult<PyRef> to_py(std::string_view text) {
  if (text.size() <= kShortText) {
    if (vesk::is_ascii(text)) {
      // A short ASCII text is copied as it is, without the UTF-8 decoder.
      PyObject* s = PyUnicode_New(static_cast<Py_ssize_t>(text.size()), 127);
      if (s == nullptr) return fail_fetched();
      std::memcpy(PyUnicode_DATA(s), text.data(), text.size());
      return PyRef::steal(s);
    }
    // A short text with other characters: decoded once to code points,
    // then stored at the width the widest needs. Invalid UTF-8 goes to the
    // interpreter's decoder, which reports it.
    char32_t code_points[kShortText];
    char32_t widest = 0;
    const ptrdiff_t count = decode_short_utf8(text, code_points, widest);
    if (count >= 0) {
      // `widest` fixes the storage width: up to 0xFF one byte per character, up to 0xFFFF two,
      // otherwise four. The new string is filled before anyone else can see it.
      PyObject* s = PyUnicode_New(count, static_cast<Py_UCS4>(widest));
      if (s == nullptr) return fail_fetched();
      const auto n = static_cast<size_t>(count);
      switch (PyUnicode_KIND(s)) {
        case PyUnicode_1BYTE_KIND: store_units<Py_UCS1>(code_points, n, PyUnicode_DATA(s)); break;
        case PyUnicode_2BYTE_KIND: store_units<Py_UCS2>(code_points, n, PyUnicode_DATA(s)); break;
        default: store_units<Py_UCS4>(code_points, n, PyUnicode_DATA(s)); break;
      }
      return PyRef::steal(s);
    }
  }
  // Reached by texts over 256 bytes and by short invalid ones; for the latter this call raises the
  // UnicodeDecodeError.
  PyObject* s = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  if (s == nullptr) return fail_fetched();
  return PyRef::steal(s);
}

PyResult<PyRef> to_py(uint64_t value) {
  PyObject* v = PyLong_FromUnsignedLongLong(value);
  if (v == nullptr) return fail_fetched();
  return PyRef::steal(v);
}

PyResult<PyRef> to_py_bool(bool value) { return PyRef::borrow(value ? Py_True : Py_False); }

PyResult<PyRef> none() { return PyRef::borrow(Py_None); }

PyResult<PyRef> to_py(const std::vector<std::string>& texts) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(texts.size())));
  if (!list) return fail_fetched();
  for (size_t i = 0; i < texts.size(); ++i) {
    auto item = to_py(std::string_view(texts[i]));
    if (!item) return std::unexpected(std::move(item.error()));
    // PyList_SET_ITEM steals the reference, hence release(). If a later text fails, dropping
    // `list` frees the items stored so far; slots still empty are allowed.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item->release());
  }
  return list;
}

PyResult<PyRef> make_tuple(std::vector<PyRef> items) {
  PyRef tuple = PyRef::steal(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
  if (!tuple) return fail_fetched();
  for (size_t i = 0; i < items.size(); ++i) {
    // Each reference moves from the vector into the tuple without a count change. Had PyTuple_New
    // failed, the vector would still own and free them all.
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), items[i].release());
  }
  return tuple;
}

PyResult<PyRef> make_list(std::vector<PyRef> items) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return fail_fetched();
  for (size_t i = 0; i < items.size(); ++i) {
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), items[i].release());
  }
  return list;
}

PyResult<PyRef> to_py_pair(uint64_t a, uint64_t b) {
  auto first = to_py(a);
  if (!first) return first;
  auto second = to_py(b);
  if (!second) return second;
  // Both numbers exist before the tuple is made, so nothing can fail while it is being filled and
  // the raw pointer needs no cleanup path.
  PyObject* tuple = PyTuple_New(2);
  if (tuple == nullptr) return fail_fetched();
  PyTuple_SET_ITEM(tuple, 0, first->release());
  PyTuple_SET_ITEM(tuple, 1, second->release());
  return PyRef::steal(tuple);
}

}  // namespace tolvo::py
