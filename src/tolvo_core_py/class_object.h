// Python class objects of the system's own classes and their instance layout.
#pragma once

#include <atomic>
#include <new>
#include <span>
#include <utility>

#include "tolvo_core_py/entry.h"
#include "tolvo_core_py/failure.h"
#include "tolvo_core_py/python.h"

namespace tolvo::py {

/// How to build one class object.
struct ClassSpec {
  const char* name;            // bare class name; the type name is "builtins.<name>"
  const char* doc;             // doc string in text-signature layout, or nullptr
  Py_ssize_t basicsize;        // instance size
  bool subclassable;           // Py_TPFLAGS_BASETYPE
  bool constructible;          // false: Py_TPFLAGS_DISALLOW_INSTANTIATION
  std::span<const PyType_Slot> slots;  // tp_new, tp_dealloc, getters, ... (without the terminator)
  PyTypeObject* base;          // nullptr for `object`
};

/// Creates the class object. A failure prints the Python error and stops the
/// call with "failed to create type object for `<name>`".
PyTypeObject* create_class(const ClassSpec& spec);

/// Instance layout of a class holding a native record `T`. `borrow` is the
/// borrow counter: 0 free, n > 0 shared borrows, -1 an exclusive borrow.
template <class T>
struct Object {
  PyObject_HEAD
  std::atomic<Py_ssize_t> borrow;
  T value;
};

/// Instance layout of a class whose record never changes after creation: it
/// is read without any borrow, so it has no counter.
template <class T>
struct FrozenObject {
  PyObject_HEAD
  T value;
};

template <class T>
Object<T>* as_object(PyObject* obj) {
  return reinterpret_cast<Object<T>*>(obj);
}

template <class T>
FrozenObject<T>* as_frozen_object(PyObject* obj) {
  return reinterpret_cast<FrozenObject<T>*>(obj);
}

/// A shared borrow of an object's record, released on destruction.
template <class T>
class SharedBorrow {
 public:
  SharedBorrow(const SharedBorrow&) = delete;
  SharedBorrow& operator=(const SharedBorrow&) = delete;
  SharedBorrow(SharedBorrow&& other) noexcept : obj_(std::exchange(other.obj_, nullptr)) {}
  ~SharedBorrow() {
    if (obj_ != nullptr) obj_->borrow.fetch_sub(1, std::memory_order_release);
  }
  const T& operator*() const { return obj_->value; }
  const T* operator->() const { return &obj_->value; }

  /// Takes a shared borrow, or fails with RuntimeError "Already mutably
  /// borrowed" while an exclusive borrow is live.
  static PyResult<SharedBorrow> take(PyObject* obj) {
    Object<T>* o = as_object<T>(obj);
    Py_ssize_t n = o->borrow.load(std::memory_order_relaxed);
    for (;;) {
      if (n == -1) return fail(PyExc_RuntimeError, "Already mutably borrowed");
      if (o->borrow.compare_exchange_weak(n, n + 1, std::memory_order_acquire, std::memory_order_relaxed)) break;
    }
    return SharedBorrow(o);
  }

 private:
  explicit SharedBorrow(Object<T>* obj) : obj_(obj) {}
  Object<T>* obj_;
};

/// Allocates an instance of `type` holding `value` (moved in).
template <class T>
PyResult<PyRef> make_object(PyTypeObject* type, T&& value) {
  PyObject* obj = type->tp_alloc(type, 0);
  if (obj == nullptr) return fail_fetched();
  Object<std::decay_t<T>>* o = as_object<std::decay_t<T>>(obj);
  new (&o->borrow) std::atomic<Py_ssize_t>(0);
  new (&o->value) std::decay_t<T>(std::forward<T>(value));
  return PyRef::steal(obj);
}

/// The same for a class with the frozen layout.
template <class T>
PyResult<PyRef> make_frozen_object(PyTypeObject* type, T&& value) {
  PyObject* obj = type->tp_alloc(type, 0);
  if (obj == nullptr) return fail_fetched();
  new (&as_frozen_object<std::decay_t<T>>(obj)->value) std::decay_t<T>(std::forward<T>(value));
  return PyRef::steal(obj);
}

/// Releases `value`, frees the object and drops the object's reference to
/// its (heap) type. An internal stop while releasing is reported as
/// unraisable.
template <class T>
void release_object(PyObject* obj, T& value) {
  PyTypeObject* type = Py_TYPE(obj);
  PyObject *et = nullptr, *ev = nullptr, *etb = nullptr;
  PyErr_Fetch(&et, &ev, &etb);
  guarded_unraisable([&] { value.~T(); });
  PyErr_Restore(et, ev, etb);
  type->tp_free(obj);
  Py_DECREF(type);
}

/// tp_dealloc of a class holding `T`.
template <class T>
void dealloc_object(PyObject* obj) {
  release_object(obj, as_object<T>(obj)->value);
}

/// tp_dealloc of a class holding `T` in the frozen layout.
template <class T>
void dealloc_frozen_object(PyObject* obj) {
  release_object(obj, as_frozen_object<T>(obj)->value);
}

/// Stores `value` in the dictionary of the (immutable) class `type` under
/// `name`; used while the class object is being created. A failure prints the
/// Python error and stops as a failed class creation does.
void set_class_attribute(PyTypeObject* type, const char* name, PyObject* value);

/// Checks that `obj` is an instance of `type` (or a subtype); otherwise the
/// cast error naming `class_name`.
PyResult<void> check_instance(PyObject* obj, PyTypeObject* type, const char* class_name);

}  // namespace tolvo::py
