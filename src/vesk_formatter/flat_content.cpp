// Flat-content rewriting of elements and shared lists, with explicit stacks.
#include "vesk_formatter/flat_content.h"

#include <utility>
#include <vector>

namespace vesk {
namespace {

// What the rewriting does with one element outside a skipped region.
enum class Step : uint8_t {
  Forward,      // unchanged
  Drop,         // vanishes
  Space,        // becomes a space
  StartSkip,    // vanishes and starts dropping a conditional region
  Inline,       // a best-fitting element: its flattest variant takes its place
  CleanShared,  // a shared list: its cleaned form takes its place
};

Step step_of(const FormatElement& e) {
  switch (e.kind()) {
    case ElementKind::Line:
      if (e.line_mode() == LineMode::SpaceOrBreak) return Step::Space;
      if (e.line_mode() == LineMode::Soft) return Step::Drop;
      return Step::Forward;
    case ElementKind::Shared:
      return Step::CleanShared;
    case ElementKind::BestFitting:
      return Step::Inline;
    case ElementKind::Tag:
      if (e.is_start(TagKind::ConditionalContent))
        return e.condition().mode == PrintMode::Expanded ? Step::StartSkip : Step::Drop;
      if (e.is_end(TagKind::ConditionalContent) || e.tag_kind() == TagKind::BestFittingEntry) return Step::Drop;
      return Step::Forward;
    default:
      return Step::Forward;
  }
}

// Inside a skipped region: conditional content tags move the level, every
// element is dropped.
void skip_element(const FormatElement& e, uint64_t& skip_level) {
  if (e.is_start(TagKind::ConditionalContent)) {
    if (skip_level != UINT64_MAX) ++skip_level;
  } else if (e.is_end(TagKind::ConditionalContent)) {
    --skip_level;
  }
}

// One list being cleaned: where the walk stands in the list and in the
// variants inlined into it, and the new elements once one had to change.
struct CleanFrame {
  SharedElements list;
  std::vector<std::pair<std::span<const FormatElement>, size_t>> walk;  // list, then inlined variants
  std::vector<FormatElement> out;
  bool copying = false;
  uint64_t skip_level = 0;
};

}  // namespace

const SharedElements* InternedCache::find(const SharedElements& list) const {
  auto it = entries_.find(list.identity());
  return it == entries_.end() ? nullptr : &it->second.cleaned;
}

void InternedCache::insert(const SharedElements& list, SharedElements cleaned) {
  entries_.insert_or_assign(list.identity(), Entry{list, std::move(cleaned)});
}

SharedElements flatten_shared_list(const SharedElements& list, InternedCache& cache) {
  if (const SharedElements* cached = cache.find(list)) return *cached;
  std::vector<CleanFrame> stack;
  auto push = [&](const SharedElements& nested) {
    CleanFrame frame;
    frame.list = nested;
    frame.walk.emplace_back(nested.elements(), 0);
    stack.push_back(std::move(frame));
  };
  push(list);
  for (;;) {
    CleanFrame& frame = stack.back();
    if (frame.walk.empty() || (frame.walk.size() == 1 && frame.walk[0].second == frame.walk[0].first.size())) {
      // The list is done: enter its cleaned form and resume the list that holds it.
      SharedElements result = frame.copying ? SharedElements(std::move(frame.out)) : frame.list;
      cache.insert(frame.list, result);
      stack.pop_back();
      if (stack.empty()) return result;
      continue;
    }
    auto& [span, next] = frame.walk.back();
    if (next == span.size()) {
      frame.walk.pop_back();
      continue;
    }
    const FormatElement& e = span[next];
    if (frame.skip_level > 0) {
      skip_element(e, frame.skip_level);
      ++next;
      continue;
    }
    const Step step = step_of(e);
    if (step == Step::CleanShared) {
      const SharedElements* cleaned = cache.find(e.shared_list());
      if (cleaned == nullptr) {
        // Clean the nested list first, then come back to this element.
        push(e.shared_list());
        continue;
      }
      if (!frame.copying && cleaned->identity() == e.shared_identity()) {
        ++next;
        continue;
      }
    } else if (!frame.copying && step == Step::Forward) {
      ++next;
      continue;
    }
    if (!frame.copying) {
      // The first element that changes: copy what came before it.
      frame.copying = true;
      frame.out.reserve(span.size());
      frame.out.assign(span.begin(), span.begin() + static_cast<ptrdiff_t>(next));
    }
    ++next;
    switch (step) {
      case Step::Forward:
        frame.out.push_back(e);
        break;
      case Step::Drop:
        break;
      case Step::Space:
        frame.out.push_back(FormatElement::space());
        break;
      case Step::StartSkip:
        frame.skip_level = 1;
        break;
      case Step::Inline:
        frame.walk.emplace_back(flattest_variant(e.variants()), 0);
        break;
      case Step::CleanShared:
        frame.out.push_back(FormatElement::shared(*cache.find(e.shared_list())));
        break;
    }
  }
}

void FlatContentFilter::write(FormatElement element, FunctionRef<void(FormatElement)> out) {
  if (skip_level_ > 0) {
    skip_element(element, skip_level_);
    return;
  }
  switch (step_of(element)) {
    case Step::Forward:
      out(std::move(element));
      return;
    case Step::Drop:
      return;
    case Step::Space:
      out(FormatElement::space());
      return;
    case Step::StartSkip:
      skip_level_ = 1;
      return;
    case Step::CleanShared:
      out(FormatElement::shared(flatten_shared_list(element.shared_list(), cache_)));
      return;
    case Step::Inline:
      break;
  }
  // A best-fitting element: each element of its flattest variant goes through
  // the same rewriting, nested best-fitting elements through this stack.
  std::vector<std::pair<std::span<const FormatElement>, size_t>> walk;
  walk.emplace_back(flattest_variant(element.variants()), 0);
  while (!walk.empty()) {
    auto& [span, next] = walk.back();
    if (next == span.size()) {
      walk.pop_back();
      continue;
    }
    const FormatElement& e = span[next++];
    if (skip_level_ > 0) {
      skip_element(e, skip_level_);
      continue;
    }
    switch (step_of(e)) {
      case Step::Forward:
        out(FormatElement(e));
        break;
      case Step::Drop:
        break;
      case Step::Space:
        out(FormatElement::space());
        break;
      case Step::StartSkip:
        skip_level_ = 1;
        break;
      case Step::CleanShared:
        out(FormatElement::shared(flatten_shared_list(e.shared_list(), cache_)));
        break;
      case Step::Inline:
        walk.emplace_back(flattest_variant(e.variants()), 0);
        break;
    }
  }
}

}  // namespace vesk
