// What each submodule offers: its function table and its class objects.
//
// The module body (module.cpp) adds them in this order; each entry file
// defines the tables of its own submodule.
#pragma once

#include <span>

#include "tolvo_core_py/failure.h"
#include "tolvo_core_py/python.h"
#include "tolvo_core_py/ref.h"

namespace tolvo::py {

/// A class added to a submodule: its name and the getter that creates the
/// class object on first use.
struct ClassEntry {
  const char* name;
  PyTypeObject* (*get)();
};

std::span<PyMethodDef> html_transform_functions();

std::span<PyMethodDef> i18n_functions();
std::span<const ClassEntry> i18n_classes();

std::span<PyMethodDef> safe_eval_functions();

std::span<PyMethodDef> template_formatter_functions();
std::span<const ClassEntry> template_formatter_classes();

std::span<PyMethodDef> template_parser_functions();
std::span<const ClassEntry> template_parser_classes();

}  // namespace tolvo::py
