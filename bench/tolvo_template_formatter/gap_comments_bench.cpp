// Finding the template comments of every body's gaps and associating them,
// for every body of a generated template with 10,000 bodies and 10,000
// template comments, against one linear pass over the template's comment
// list comparing each comment's span: what a body walk would repeat per body
// if it rescanned the list. Two more baselines give the floor of any walk
// that does this body by body: visiting every body, and writing every gap
// comment's map row.
#include <benchmark/benchmark.h>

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
