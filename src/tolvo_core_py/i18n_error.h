// Raising localisation failures as I18nCompileError.
#pragma once

#include "tolvo_core_py/failure.h"
#include "tolvo_i18n/compiler/i18n_error.h"

namespace tolvo::py {

/// The I18nCompileError for `error`: its only argument is the message, its
/// attribute `code` the code and its attribute `diagnostic_json` the record
/// as compact JSON. When setting an attribute fails, that failure is
/// returned instead. Every i18n entry raises its localisation failures
/// through this one converter.
Failure i18n_error_to_python(i18n::I18nError error);

}  // namespace tolvo::py
