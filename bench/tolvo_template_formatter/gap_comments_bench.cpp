// Finding the template comments of every body's gaps and associating them,
// for every body of a generated template with 10,000 bodies and 10,000
// template comments, against one linear pass over the template's comment
// list comparing each comment's span: what a body walk would repeat per body
// if it rescanned the list. Two more baselines give the floor of any walk
// that does this body by body: visiting every body, and writing every gap
// comment's map row. The floors of any shape follow: the output written in
// order with no logic, and the source bytes the rules must read.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tolvo_template_formatter/body_items.h"
#include "tolvo_template_formatter/comment_association.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace {

namespace tf = tolvo::template_formatter;
namespace tp = tolvo::template_parser;

// 5,000 cards of two bodies and two template comments each, in groups of 10
// inside a section (whose bodies add 500 more).
std::string generated_template() {
  std::string out;
  for (int group = 0; group < 500; ++group) {
    out += "<section>\n";
    for (int card = 0; card < 10; ++card) {
      out += "  {# card " + std::to_string(group * 10 + card) +
             " #}\n  <div class=\"card\">\n    <span>{{ item.name }}</span> {# name #}\n  </div>\n";
    }
    out += "</section>\n";
  }
  return out;
}

struct Body {
  std::vector<const tp::TemplateElement*> items;
  std::vector<tf::ItemSpan> spans;
  uint64_t start = 0;
  uint64_t end = 0;
};

// Every body of `tree` in the order a planner walks them (a body, then the
// bodies of its items in order), with its items ready as a planner keeps
// them.
std::vector<Body> bodies_of(const tp::Template& tree, uint64_t length) {
  std::vector<Body> bodies;
  std::vector<std::pair<const tp::SharedList<tp::TemplateElement>*, std::pair<uint64_t, uint64_t>>> stack{
      {&tree.elements, {0, length}}};
  while (!stack.empty()) {
    auto [elements, range] = stack.back();
    stack.pop_back();
    Body body{tf::body_item_pointers(*elements), {}, range.first, range.second};
    body.spans = tf::item_spans(body.items);
    for (auto it = body.items.rbegin(); it != body.items.rend(); ++it) {
      const tp::TemplateElement* item = *it;
      const auto* node = item->node();
      if (node == nullptr) continue;
      if (const auto* with_body = std::get_if<tp::NodeWithBody>(&node->value)) {
        stack.push_back({&with_body->body.elements,
                         {with_body->start_tag.token.end_index, with_body->end_tag.token.start_index}});
      }
    }
    bodies.push_back(std::move(body));
  }
  return bodies;
}

struct Fixture {
  std::string source = generated_template();
  tp::Template tree = *tp::parse_template_source(source, tp::ExpressionLanguageCode::NotGiven);
  std::vector<Body> bodies = bodies_of(tree, source.size());
};

const Fixture& fixture() {
  static const Fixture instance;
  return instance;
}

void BM_GapCommentsAndAssociationOfEveryBody(benchmark::State& state) {
  const Fixture& f = fixture();
  tf::CommentMap map = tf::CommentMap::from_comments(f.tree.comments);
  for (auto _ : state) {
    tf::GapCommentIndex index(f.tree.comments, &map);
    tf::GapComments gap;
    size_t found = 0;
    for (const Body& body : f.bodies) {
      tf::collect_gap_comments(body.spans, index, body.start, body.end, gap);
      found += gap.size();
      if (!tf::associate_body_comments(map, body.spans, gap, f.source, 0, body.start, body.end)) {
        state.SkipWithError("association failed");
      }
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["bodies"] = static_cast<double>(f.bodies.size());
  state.counters["comments"] = static_cast<double>(map.size());
}
BENCHMARK(BM_GapCommentsAndAssociationOfEveryBody)->Unit(benchmark::kMicrosecond);

void BM_OneLinearPassOverTheComments(benchmark::State& state) {
  const Fixture& f = fixture();
  const uint64_t start = f.source.size() / 3;
  const uint64_t end = 2 * f.source.size() / 3;
  for (auto _ : state) {
    size_t inside = 0;
    for (const tp::Comment& comment : f.tree.comments) {
      inside += comment.token.start_index >= start && comment.token.end_index <= end;
    }
    benchmark::DoNotOptimize(inside);
  }
}
BENCHMARK(BM_OneLinearPassOverTheComments)->Unit(benchmark::kMicrosecond);

// The least any per-body work costs: visiting every body and reading its
// range and the span of its first item.
void BM_BareWalkOverTheBodies(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    uint64_t sum = 0;
    for (const Body& body : f.bodies) {
      sum += body.start ^ body.end;
      if (!body.spans.empty()) sum += body.spans.front().end;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_BareWalkOverTheBodies)->Unit(benchmark::kMicrosecond);

// The least association costs: writing the map row of every gap comment,
// body by body in walk order (the gap lists, with their rows, are made
// before the timing).
void BM_EntryOfEveryGapComment(benchmark::State& state) {
  const Fixture& f = fixture();
  tf::CommentMap map = tf::CommentMap::from_comments(f.tree.comments);
  tf::GapCommentIndex index(f.tree.comments, &map);
  std::vector<tf::GapComments> gaps(f.bodies.size());
  for (size_t b = 0; b < f.bodies.size(); ++b) {
    tf::collect_gap_comments(f.bodies[b].spans, index, f.bodies[b].start, f.bodies[b].end, gaps[b]);
  }
  for (auto _ : state) {
    for (size_t b = 0; b < f.bodies.size(); ++b) {
      const tf::OffsetPair scope{f.bodies[b].start, f.bodies[b].end};
      for (const tf::GapComments::Slot& slot : gaps[b].slots) {
        if (slot.row == tf::CommentMap::kNoRow) {
          state.SkipWithError("comment not in the map");
          break;
        }
        map.tie(slot.row, tf::CommentAssociation::DanglingInBody, &scope, nullptr);
      }
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EntryOfEveryGapComment)->Unit(benchmark::kMicrosecond);

// The least output association needs, written in row order with no logic:
// the map row of every template comment (its association, scope and
// target), and the same facts as a compact row of three 32-bit fields (the
// comment, its body and its neighbour by index) in a lent vector.
void BM_FloorTieEveryRowInOrder(benchmark::State& state) {
  const Fixture& f = fixture();
  tf::CommentMap map = tf::CommentMap::from_comments(f.tree.comments);
  const tf::OffsetPair scope{1, 2};
  const tf::OffsetPair target{3, 4};
  for (auto _ : state) {
    for (size_t row = 0; row < map.size(); ++row) {
      map.tie(row, tf::CommentAssociation::DanglingInBody, &scope, &target);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FloorTieEveryRowInOrder)->Unit(benchmark::kMicrosecond);

void BM_FloorCompactRowPerComment(benchmark::State& state) {
  const Fixture& f = fixture();
  struct CompactRow {
    uint32_t comment;
    uint32_t body;
    uint32_t neighbour;
  };
  const size_t count = f.tree.comments.size();
  std::vector<CompactRow> rows(count);
  for (auto _ : state) {
    CompactRow* out = rows.data();
    for (size_t i = 0; i < count; ++i) {
      out[i] = {static_cast<uint32_t>(i), static_cast<uint32_t>(i >> 1), static_cast<uint32_t>(i + 1)};
    }
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FloorCompactRowPerComment)->Unit(benchmark::kMicrosecond);

// The least source the rules read: for every gap comment, the bytes from the
// previous visible item's end (or the body's start) to its start and from its
// end to the next visible item's start (or the body's end), found before the
// timing and each read once.
void BM_FloorSourceAroundEveryGapComment(benchmark::State& state) {
  const Fixture& f = fixture();
  tf::CommentMap map = tf::CommentMap::from_comments(f.tree.comments);
  tf::GapCommentIndex index(f.tree.comments, &map);
  std::vector<std::pair<uint64_t, uint64_t>> windows;
  tf::GapComments gap;
  for (const Body& body : f.bodies) {
    tf::collect_gap_comments(body.spans, index, body.start, body.end, gap);
    for (const tf::GapComments::Slot& slot : gap.slots) {
      uint64_t from = body.start;
      uint64_t to = body.end;
      for (const tf::ItemSpan& item : body.spans) {
        const std::string_view text(f.source.data() + item.start, item.end - item.start);
        if (tf::is_structural_whitespace(text)) continue;
        if (item.end <= slot.start) from = item.end;
        if (item.start >= slot.end && to == body.end) to = item.start;
      }
      windows.push_back({from, slot.start});
      windows.push_back({slot.end, to});
    }
  }
  const char* const text = f.source.data();
  // Windows of at most 8 bytes (all of this template's) are one load each,
  // without a branch.
  const bool short_windows = std::all_of(windows.begin(), windows.end(), [&](const auto& w) {
    return w.second - w.first <= 8 && w.first + 8 <= f.source.size();
  });
  for (auto _ : state) {
    uint64_t breaks = 0;
    if (short_windows) {
      for (const auto& [from, to] : windows) {
        uint64_t word;
        std::memcpy(&word, text + from, sizeof word);
        // A zero byte of `v` is a line feed inside the window.
        const uint64_t wanted = ~uint64_t{0} >> (8 * (8 - (to - from)) & 63) & -static_cast<uint64_t>(to > from);
        const uint64_t v = (word ^ 0x0a0a0a0a0a0a0a0aULL) | ~wanted;
        breaks += ((v - 0x0101010101010101ULL) & ~v & 0x8080808080808080ULL) != 0;
      }
    } else {
      for (const auto& [from, to] : windows) breaks += static_cast<uint64_t>(std::count(text + from, text + to, '\n'));
    }
    benchmark::DoNotOptimize(breaks);
  }
  state.counters["bytes"] = [&] {
    double bytes = 0;
    for (const auto& [from, to] : windows) bytes += static_cast<double>(to - from);
    return bytes;
  }();
}
BENCHMARK(BM_FloorSourceAroundEveryGapComment)->Unit(benchmark::kMicrosecond);

// The parts of the first figure: building the index alone, and finding the
// gap comments of every body without associating them.
void BM_GapCommentIndexOnly(benchmark::State& state) {
  const Fixture& f = fixture();
  tf::CommentMap map = tf::CommentMap::from_comments(f.tree.comments);
  for (auto _ : state) {
    const tf::GapCommentIndex index(f.tree.comments, &map);
    benchmark::DoNotOptimize(index.size());
  }
}
BENCHMARK(BM_GapCommentIndexOnly)->Unit(benchmark::kMicrosecond);

void BM_GapCommentsOfEveryBody(benchmark::State& state) {
  const Fixture& f = fixture();
  tf::GapCommentIndex index(f.tree.comments);
  tf::GapComments gap;
  for (auto _ : state) {
    size_t found = 0;
    for (const Body& body : f.bodies) {
      tf::collect_gap_comments(body.spans, index, body.start, body.end, gap);
      found += gap.size();
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_GapCommentsOfEveryBody)->Unit(benchmark::kMicrosecond);

// What the index avoids: every body scanning the whole comment list.
void BM_RescanPerBody(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    size_t inside = 0;
    for (const Body& body : f.bodies) {
      for (const tp::Comment& comment : f.tree.comments) {
        inside += comment.token.start_index >= body.start && comment.token.end_index <= body.end;
      }
    }
    benchmark::DoNotOptimize(inside);
  }
}
BENCHMARK(BM_RescanPerBody)->Unit(benchmark::kMillisecond);

}  // namespace
