// The state of one CatalogCompiler: the parsed-catalog cache behind a
// non-reentrant lock that an internal stop poisons for good.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "tolvo_i18n/compiler/compile_request.h"
#include "tolvo_i18n/compiler/i18n_error.h"

namespace tolvo::i18n {

/// The parse of one authored catalog, shared between the cache and the
/// compiles that use it. Defined with the catalog intake.
struct ParsedCatalog;

/// The parsed-catalog cache: catalog key -> shared parse, in byte-wise key
/// order.
struct CompilerState {
  std::map<std::string, std::shared_ptr<const ParsedCatalog>, std::less<>> catalogs;
};

/// The cache key of an authored catalog: "v1", then NUL-separated its
/// package, layer, precedence (signed decimal), locale and path, exactly as
/// the request gives them.
std::string catalog_cache_key(const CatalogSpec& catalog);

/// A `CompilerState` behind a mutex with a poison flag. The flag is set
/// when any C++ exception (an internal stop, an allocation failure) unwinds
/// through a held lock, since either may leave the cache half updated; it
/// is never cleared.
class GuardedCompilerState {
 public:
  /// The held lock: access to the state until it is destroyed.
  class Lock {
   public:
    Lock(Lock&& other) noexcept;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    Lock& operator=(Lock&&) = delete;
    ~Lock();

    CompilerState& state() const { return owner_->state_; }

   private:
    friend class GuardedCompilerState;
    Lock(GuardedCompilerState* owner, int exceptions_on_entry) : owner_(owner), exceptions_on_entry_(exceptions_on_entry) {}
    GuardedCompilerState* owner_;
    int exceptions_on_entry_;  // exceptions already unwinding when the lock was taken
  };

  /// Takes the lock, or fails with "I18N_COMPILER_POISONED" ("i18n compiler
  /// state mutex is poisoned") once poisoned, releasing it at once.
  std::expected<Lock, I18nError> lock();

  bool poisoned() const { return poisoned_; }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // read and written only with `mutex_` held
  CompilerState state_;
};

}  // namespace tolvo::i18n
