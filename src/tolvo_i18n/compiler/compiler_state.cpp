// The state of one CatalogCompiler and its poisoning lock.
#include "tolvo_i18n/compiler/compiler_state.h"

#include <exception>
#include <string>
#include <utility>

namespace tolvo::i18n {

// Builds the cache key of a catalog and guards the shared state with a mutex. A successful lock()
// returns a Lock that owns the mutex until its destructor poisons the state if needed and unlocks.
std::string catalog_cache_key(const CatalogSpec& catalog) {
  std::string key;
  key.reserve(16 + catalog.package.size() + catalog.layer.size() + catalog.locale.size() + catalog.path.size());
  key += "v1";
  for (const std::string* part : {&catalog.package, &catalog.layer}) {
    key += '\0';
    key += *part;
  }
  key += '\0';
  key += std::to_string(catalog.precedence);
  for (const std::string* part : {&catalog.locale, &catalog.path}) {
    key += '\0';
    key += *part;
  }
  return key;
}

// The source's owner becomes null, so its destructor does nothing and the mutex is unlocked once.
GuardedCompilerState::Lock::Lock(Lock&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), exceptions_on_entry_(other.exceptions_on_entry_) {}

GuardedCompilerState::Lock::~Lock() {
  if (owner_ == nullptr) return;
  // Counts are compared so that a lock taken during unwinding, 1 before and 1 after, does not
  // poison.
  if (std::uncaught_exceptions() > exceptions_on_entry_) owner_->poisoned_ = true;
  owner_->mutex_.unlock();
}

std::expected<GuardedCompilerState::Lock, I18nError> GuardedCompilerState::lock() {
  const int exceptions_on_entry = std::uncaught_exceptions();
  mutex_.lock();
  if (poisoned_) {
    mutex_.unlock();
    return std::unexpected(I18nError("I18N_COMPILER_POISONED", "i18n compiler state mutex is poisoned"));
  }
  return Lock(this, exceptions_on_entry);
}

}  // namespace tolvo::i18n
