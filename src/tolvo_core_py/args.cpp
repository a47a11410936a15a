// Argument reading with the interpreter's wording of argument errors.
#include "tolvo_core_py/args.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_support/bounded_quote.h"

namespace tolvo::py {
namespace {

// Builds the prefix that the error messages here share: with owner `Foo` and function `bar` it
// gives `Foo.bar()`, and with a null owner just `bar()`.
std::string function_label(const Signature& sig) {
  std::string out;
  if (sig.owner != nullptr) {
    out += sig.owner;
    out += '.';
  }
  out += sig.function;
  out += "()";
  return out;
}

// 'a'; 'a' and 'b'; 'a', 'b', and 'c'
std::string name_list(const std::vector<std::string_view>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      if (names.size() == 2) {
        out += " and ";
      } else {
        out += i + 1 == names.size() ? ", and " : ", ";
      }
    }
    out += '\'';
    out += names[i];
    out += '\'';
  }
  return out;
}

// Matches one keyword name against the parameters. Returns the slot index,
// -1 for no match, or -2 for a positional-only parameter.
int find_keyword(const Signature& sig, std::string_view name) {
  for (size_t i = 0; i < sig.positional.size(); ++i) {
    // The first `positional_only` entries can't be given by keyword. With `positional_only` 1, a
    // match at index 0 gives -2 and one at index 1 gives slot 1.
    if (name == sig.positional[i]) return static_cast<int>(i) < sig.positional_only ? -2 : static_cast<int>(i);
  }
  for (size_t i = 0; i < sig.keyword_only.size(); ++i) {
    // Keyword-only parameters take the slots after the positional ones: with 2 positional
    // parameters, the first keyword-only one is slot 2.
    if (name == sig.keyword_only[i].name) return static_cast<int>(sig.positional.size() + i);
  }
  return -1;
}

// Fails when more positional arguments came than there are positional parameters. Both readers
// call it before they copy into `slots`, so the copy never runs into the keyword-only slots. Too
// few arguments pass here and are left to `check_complete`, since keywords may still fill the
// gaps.
PyResult<void> check_positional_count(const Signature& sig, Py_ssize_t nargs) {
  const auto n = static_cast<Py_ssize_t>(sig.positional.size());
  if (nargs <= n) return {};
  std::string msg = function_label(sig);
  // With 1 required of 2 parameters and 3 arguments the text reads "takes from 1 to 2 positional
  // arguments but 3 were given"; the range is dropped when no parameter is optional.
  if (sig.required == n) {
    msg += " takes " + std::to_string(n) + " positional arguments but ";
  } else {
    msg += " takes from " + std::to_string(sig.required) + " to " + std::to_string(n) + " positional arguments but ";
  }
  msg += std::to_string(nargs);
  msg += nargs == 1 ? " was given" : " were given";
  return fail_type_error(std::move(msg));
}

// Applies one keyword argument; collects positional-only names.
PyResult<void> apply_keyword(const Signature& sig, PyObject* key, PyObject* value, std::span<PyObject*> slots,
                             std::vector<std::string_view>& positional_only_hits) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_Check(key) ? PyUnicode_AsUTF8AndSize(key, &size) : nullptr;
  if (data == nullptr) {
    // A string that can't be encoded as UTF-8, such as one with a lone surrogate, leaves an
    // exception set, which is passed on; a key that is not a string sets none and gets the message
    // below.
    if (PyErr_Occurred()) return fail_fetched();
    return fail_type_error(function_label(sig) + " keywords must be strings");
  }
  std::string_view name(data, static_cast<size_t>(size));
  int slot = find_keyword(sig, name);
  if (slot == -2) {
    // Reports success so that the caller's loop goes on and gathers every such name for one
    // message. The slot stays null, and the view points into the key's own UTF-8 buffer, so the
    // key must outlive the list.
    positional_only_hits.push_back(name);
    return {};
  }
  if (slot < 0) {
    return fail_type_error(function_label(sig) + " got an unexpected keyword argument '" +
                           vesk::bounded_quote(name) + "'");
  }
  // A non-null slot means the parameter was already given, by position or by an earlier keyword,
  // so `slots` must be all null before a read starts.
  if (slots[static_cast<size_t>(slot)] != nullptr) {
    return fail_type_error(function_label(sig) + " got multiple values for argument '" + std::string(name) + "'");
  }
  slots[static_cast<size_t>(slot)] = value;
  return {};
}

// Runs after all arguments are placed and reports the first kind of problem it finds.
// Positional-only names come first because their slots were left null: otherwise a required `a`
// passed as `a=1` would be reported as missing.
PyResult<void> check_complete(const Signature& sig, std::span<PyObject*> slots,
                              const std::vector<std::string_view>& positional_only_hits) {
  if (!positional_only_hits.empty()) {
    return fail_type_error(function_label(sig) +
                           " got some positional-only arguments passed as keyword arguments: " +
                           name_list(positional_only_hits));
  }
  std::vector<std::string_view> missing;
  for (int i = 0; i < sig.required; ++i) {
    if (slots[static_cast<size_t>(i)] == nullptr) missing.push_back(sig.positional[static_cast<size_t>(i)]);
  }
  if (!missing.empty()) {
    return fail_type_error(function_label(sig) + " missing " + std::to_string(missing.size()) +
                           " required positional argument" + (missing.size() == 1 ? "" : "s") + ": " +
                           name_list(missing));
  }
  // `missing` is empty again at this point, so it is reused for the keyword-only names.
  for (size_t i = 0; i < sig.keyword_only.size(); ++i) {
    if (sig.keyword_only[i].required && slots[sig.positional.size() + i] == nullptr) {
      missing.push_back(sig.keyword_only[i].name);
    }
  }
  if (!missing.empty()) {
    return fail_type_error(function_label(sig) + " missing " + std::to_string(missing.size()) +
                           " required keyword argument" + (missing.size() == 1 ? "" : "s") + ": " +
                           name_list(missing));
  }
  return {};
}

}  // namespace

// Reads a vectorcall argument array into `slots`, which needs one null entry per parameter,
// positional ones first. Optional parameters not given stay null, and the pointers are stored
// without taking new references.
PyResult<void> read_fastcall(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                             std::span<PyObject*> slots) {
  // The raw count may carry the vectorcall offset flag in its top bit, which has to be removed
  // before the value is compared or used as an index.
  nargs = PyVectorcall_NARGS(nargs);
  if (auto r = check_positional_count(sig, nargs); !r) return r;
  for (Py_ssize_t i = 0; i < nargs; ++i) slots[static_cast<size_t>(i)] = args[i];
  // The common call: positional arguments only, every required one given.
  if ((kwnames == nullptr || PyTuple_GET_SIZE(kwnames) == 0) && nargs >= sig.required &&
      std::none_of(sig.keyword_only.begin(), sig.keyword_only.end(),
                   [](const KeywordOnlyParam& p) { return p.required; })) {
    return {};
  }
  std::vector<std::string_view> positional_only_hits;
  if (kwnames != nullptr) {
    const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t i = 0; i < nkw; ++i) {
      // Keyword values follow the positional ones in `args`, in the order of `kwnames`: with 2
      // positional arguments the first keyword value is `args[2]`.
      if (auto r = apply_keyword(sig, PyTuple_GET_ITEM(kwnames, i), args[nargs + i], slots, positional_only_hits); !r) {
        return r;
      }
    }
  }
  return check_complete(sig, slots, positional_only_hits);
}

// The same reading for a call that arrives as a tuple and an optional dict, with the same demands
// on `slots`. `args` must be a real tuple, as the size and item macros don't check it.
PyResult<void> read_tuple_call(const Signature& sig, PyObject* args, PyObject* kwargs, std::span<PyObject*> slots) {
  const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
  if (auto r = check_positional_count(sig, nargs); !r) return r;
  for (Py_ssize_t i = 0; i < nargs; ++i) slots[static_cast<size_t>(i)] = PyTuple_GET_ITEM(args, i);
  std::vector<std::string_view> positional_only_hits;
  if (kwargs != nullptr) {
    Py_ssize_t pos = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    // `PyDict_Next` hands out borrowed references and needs the dict to keep its keys during the
    // loop.
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
      if (auto r = apply_keyword(sig, key, value, slots, positional_only_hits); !r) return r;
    }
  }
  return check_complete(sig, slots, positional_only_hits);
}

}  // namespace tolvo::py
