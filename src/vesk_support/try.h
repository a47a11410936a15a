// Passing failures on: early returns for `std::expected` results.
#pragma once

#include <expected>
#include <utility>

/// Yields the value of a `std::expected` expression, or returns its error
/// from the enclosing function (whose result must accept it).
#define TOLVO_TRY(expr)                                                 \
  __extension__({                                                       \
    auto _tolvo_r = (expr);                                             \
    if (!_tolvo_r) return std::unexpected(std::move(_tolvo_r.error())); \
    std::move(*_tolvo_r);                                               \
  })

/// Returns the error of a `std::expected` expression from the enclosing
/// function; a value, if any, is dropped (a check whose answer is not needed).
#define TOLVO_TRY_VOID(expr)                                            \
  do {                                                                  \
    auto _tolvo_r = (expr);                                             \
    if (!_tolvo_r) return std::unexpected(std::move(_tolvo_r.error())); \
  } while (false)
