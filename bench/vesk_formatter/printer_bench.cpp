// Benchmarks of the printer and the expand pass on synthetic documents of
// growing size (time per element should stay flat from n to 8n), and on the
// token documents of a library (bench/printer_vs_untokenize.py).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "expand_paths.h"
#include "token_document.h"
#include "vesk_formatter/printer/printer.h"
#include "vesk_formatter/propagate_expand.h"

namespace {

using vesk::FormatElement;
using vesk::GroupId;
using vesk::GroupMode;
using vesk::LineMode;
using vesk::TagKind;
using E = FormatElement;

constexpr vesk::PrinterOptions kOptions{80, 4, vesk::LineEnding::LineFeed, vesk::IndentStyle::Space};

void print_per_element(benchmark::State& state, const std::vector<E>& document) {
  for (auto _ : state) {
    vesk::propagate_expand(document);
    auto printed = vesk::print_document(document, "", kOptions, 0);
    if (!printed) {
      state.SkipWithError("the document does not print");
      return;
    }
    benchmark::DoNotOptimize(printed->code.data());
  }
  state.counters["elements"] = static_cast<double>(document.size());
  state.counters["per_element"] = benchmark::Counter(static_cast<double>(document.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// Bracket groups nested `depth` deep, one token at the centre: too wide to
// print flat, so every level measures up to the end of its line and breaks.
// (No indentation: with it the output itself would grow with the square of
// the depth.)
void BM_NestedGroups(benchmark::State& state) {
  const auto depth = static_cast<size_t>(state.range(0));
  std::vector<E> document;
  for (size_t i = 0; i < depth; ++i) {
    document.push_back(E::start_group(GroupId::None, GroupMode::Flat));
    document.push_back(E::static_text("("));
    document.push_back(E::line(LineMode::Soft));
  }
  document.push_back(E::static_text("x"));
  for (size_t i = 0; i < depth; ++i) {
    document.push_back(E::line(LineMode::Soft));
    document.push_back(E::static_text(")"));
    document.push_back(E::end(TagKind::Group));
  }
  print_per_element(state, document);
}
BENCHMARK(BM_NestedGroups)->Arg(10000)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);

// A fill of `items` short items separated by `SpaceOrBreak` lines.
void BM_Fill(benchmark::State& state) {
  const auto items = static_cast<size_t>(state.range(0));
  std::vector<E> document{E::start(TagKind::Fill)};
  for (size_t i = 0; i < items; ++i) {
    if (i > 0) {
      document.push_back(E::start(TagKind::Entry));
      document.push_back(E::line(LineMode::SpaceOrBreak));
      document.push_back(E::end(TagKind::Entry));
    }
    document.push_back(E::start(TagKind::Entry));
    document.push_back(E::static_text(i % 3 == 0 ? "item," : "it,"));
    document.push_back(E::end(TagKind::Entry));
  }
  document.push_back(E::end(TagKind::Fill));
  print_per_element(state, document);
}
BENCHMARK(BM_Fill)->Arg(100000)->Arg(200000)->Arg(400000)->Arg(800000)->Unit(benchmark::kMillisecond);

// `count` best-fitting elements in a row, as a call chain writes them: the
// flat variant never fits after the first few, so each variant is measured.
void BM_BestFittingChain(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  std::vector<E> document;
  for (size_t i = 0; i < count; ++i) {
    std::vector<E> variants;
    variants.push_back(E::start(TagKind::BestFittingEntry));
    variants.push_back(E::static_text(".member(argument)"));
    variants.push_back(E::end(TagKind::BestFittingEntry));
    variants.push_back(E::start(TagKind::BestFittingEntry));
    variants.push_back(E::start_group(GroupId::None, GroupMode::Flat));
    variants.push_back(E::static_text(".member("));
    variants.push_back(E::start(TagKind::Indent));
    variants.push_back(E::line(LineMode::Soft));
    variants.push_back(E::static_text("argument"));
    variants.push_back(E::end(TagKind::Indent));
    variants.push_back(E::line(LineMode::Soft));
    variants.push_back(E::static_text(")"));
    variants.push_back(E::end(TagKind::Group));
    variants.push_back(E::end(TagKind::BestFittingEntry));
    variants.push_back(E::start(TagKind::BestFittingEntry));
    variants.push_back(E::line(LineMode::Hard));
    variants.push_back(E::static_text(".member(argument)"));
    variants.push_back(E::end(TagKind::BestFittingEntry));
    document.push_back(E::best_fitting(std::move(variants), vesk::BestFittingMode::FirstLineFits));
  }
  print_per_element(state, document);
}
BENCHMARK(BM_BestFittingChain)->Arg(10000)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);

// `count` statements, each with a trailing comment as a line suffix.
void BM_LineSuffixes(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  std::vector<E> document;
  for (size_t i = 0; i < count; ++i) {
    document.push_back(E::start_group(GroupId::None, GroupMode::Flat));
    document.push_back(E::static_text("value"));
    document.push_back(E::line(LineMode::SpaceOrBreak));
    document.push_back(E::static_text("= 1"));
    document.push_back(E::start_line_suffix(11));
    document.push_back(E::static_text("  # comment"));
    document.push_back(E::end(TagKind::LineSuffix));
    document.push_back(E::end(TagKind::Group));
    document.push_back(E::line(LineMode::Hard));
  }
  print_per_element(state, document);
}
BENCHMARK(BM_LineSuffixes)->Arg(10000)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);

// The token documents of the files listed in VESK_TOKEN_FILE (the `tokens`
// output of tests/cpp/vesk_formatter/token_print_oracle.py), with the output
// capacity each is printed with: the size of its file, as a caller sizes the
// output by its source (its tokens' bytes when the file cannot be read).
// Read once per process; empty when no listing is named.
struct TokenDocuments {
  std::vector<std::vector<E>> documents;
  std::vector<size_t> capacities;
};

const TokenDocuments& token_documents() {
  static const TokenDocuments loaded = [] {
    TokenDocuments result;
    const char* file = std::getenv("VESK_TOKEN_FILE");
    if (file == nullptr) return result;
    std::ifstream in(file, std::ios::binary);
    const std::string listing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<vesk_test::TokenFile> files = vesk_test::parse_token_listing(listing);
    for (const vesk_test::TokenFile& f : files) {
      result.documents.push_back(vesk_test::token_document(f.tokens, 4));
      std::error_code error;
      size_t size = std::filesystem::file_size(f.path, error);
      if (error) {
        size = 0;
        for (const auto& token : f.tokens) size += token.text.size() + 1;
      }
      result.capacities.push_back(size);
    }
    return result;
  }();
  return loaded;
}

constexpr vesk::PrinterOptions kTokenOptions{88, 4, vesk::LineEnding::LineFeed, vesk::IndentStyle::Space};

// The token documents, or none (the benchmark is skipped) without a listing.
const TokenDocuments* token_documents_or_skip(benchmark::State& state) {
  const TokenDocuments& input = token_documents();
  if (!input.documents.empty()) return &input;
  state.SkipWithError("VESK_TOKEN_FILE names no token listing");
  return nullptr;
}

// Prints every token document at width 88, after the expand pass when
// `expand`; the bytes printed, or none (the benchmark fails) when a document
// does not print.
std::optional<size_t> print_token_documents(benchmark::State& state, const TokenDocuments& input, bool expand) {
  size_t bytes = 0;
  for (size_t i = 0; i < input.documents.size(); ++i) {
    const auto& document = input.documents[i];
    if (expand) vesk::propagate_expand(document);
    auto printed = vesk::print_document(document, "", kTokenOptions, input.capacities[i]);
    if (!printed) {
      state.SkipWithError("a document does not print");
      return std::nullopt;
    }
    bytes += printed->code.size();
  }
  return bytes;
}

// Expand pass and printing of every token document: the figure
// bench/printer_vs_untokenize.py compares with `tokenize.untokenize`.
void BM_PrintTokenDocuments(benchmark::State& state) {
  const TokenDocuments* input = token_documents_or_skip(state);
  if (input == nullptr) return;
  size_t bytes = 0;
  for (auto _ : state) {
    const std::optional<size_t> printed = print_token_documents(state, *input, true);
    if (!printed) return;
    bytes = *printed;
  }
  state.counters["files"] = static_cast<double>(input->documents.size());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_PrintTokenDocuments)->Unit(benchmark::kMillisecond);

// The two halves of BM_PrintTokenDocuments apart, to see where its time goes.
void BM_TokenDocumentsExpandOnly(benchmark::State& state) {
  const TokenDocuments* input = token_documents_or_skip(state);
  if (input == nullptr) return;
  for (auto _ : state)
    for (const auto& document : input->documents) benchmark::DoNotOptimize(vesk::propagate_expand(document));
}
BENCHMARK(BM_TokenDocumentsExpandOnly)->Unit(benchmark::kMillisecond);

// Each path of the expand pass (0 portable, 1 vector512, 2 vector512_vbmi,
// 3 portable without its read-ahead) on the token documents: a vector path
// is kept only where it beats the next simpler one here, and the read-ahead
// only while 0 beats 3.
void BM_TokenDocumentsExpandPath(benchmark::State& state) {
  const vesk_test::ExpandPath path = vesk_test::expand_paths().at(static_cast<size_t>(state.range(0)));
  state.SetLabel(path.name);
  if (path.run == nullptr) {
    state.SkipWithError("this processor lacks the path");
    return;
  }
  const TokenDocuments* input = token_documents_or_skip(state);
  if (input == nullptr) return;
  for (auto _ : state)
    for (const auto& document : input->documents)
      benchmark::DoNotOptimize(path.run(document));
}
BENCHMARK(BM_TokenDocumentsExpandPath)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_TokenDocumentsPrintOnly(benchmark::State& state) {
  const TokenDocuments* input = token_documents_or_skip(state);
  if (input == nullptr) return;
  for (const auto& document : input->documents) vesk::propagate_expand(document);
  for (auto _ : state)
    if (!print_token_documents(state, *input, false)) return;
}
BENCHMARK(BM_TokenDocumentsPrintOnly)->Unit(benchmark::kMillisecond);

}  // namespace
