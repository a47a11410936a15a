// Answers of ICU's locale data kept per process.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

namespace tolvo::i18n {

/// The answers of one ICU question (alias replacement, likely subtags) by
/// the ICU locale name asked. An answer costs ICU about a microsecond and
/// never changes, so answers are kept for the life of the process, up to a
/// bound that no real set of locales reaches; names past it, and names
/// longer than a real locale's, are asked again each time. Safe to use from
/// several threads.
template <class Answer>
class IcuAnswerCache {
 public:
  /// The answer for `name`, from the cache or from `ask(name)`.
  template <class Ask>
  Answer get(const std::string& name, Ask&& ask) {
    if (name.size() > kMaxNameSize) return ask(name);
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (auto it = answers_.find(name); it != answers_.end()) return it->second;
    }
    Answer answer = ask(name);
    std::lock_guard<std::mutex> guard(mutex_);
    if (answers_.size() < kMaxEntries) answers_.emplace(name, answer);
    return answer;
  }

 private:
  static constexpr size_t kMaxEntries = 4096;
  static constexpr size_t kMaxNameSize = 64;

  std::mutex mutex_;
  std::unordered_map<std::string, Answer> answers_;
};

}  // namespace tolvo::i18n
