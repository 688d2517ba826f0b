// Cost of one `velmora fix` of the large generated paper (fix, reference re-layout, document
// facts and the re-check, all in process) against a bare load of the same package. The goal:
// the whole command costs at most five bare loads. The counter "bare_loads" on the line of
// BM_CliFix gives the ratio (best run over best load) and "goal_met" says whether it holds; the BM_FixStep* lines split
// it by step. A step run on its own parses its input; inside the command each step takes the
// tree the step before it wrote (docxutils::TreeReuse), so the command costs less than the
// sum of its steps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "app/engine.h"
#include "cli/cli.h"
#include "core/docx/package.h"
#include "paper_gen.h"
#include "xml/element.h"

namespace velmora::bench {

namespace {

constexpr double FIX_GOAL_LOADS = 5.0;

struct FixCorpus {
  std::string dir, paper, out;
  FixCorpus() {
    dir = (std::filesystem::temp_directory_path() / "vlm_cli_bench").string();
    std::filesystem::create_directories(dir);
    paper = dir + "/large_paper.docx";
    out = dir + "/large_paper_fixed.docx";
    write_large_paper(paper);
  }
  ~FixCorpus() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

FixCorpus& fix_corpus() {
  static FixCorpus c;
  return c;
}

double seconds_of(const auto& fn) {
  auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double bare_load_seconds(const std::string& path) {
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    best = std::min(best, seconds_of([&] { docxutils::Loaded l = docxutils::load(path); }));
    xml::wait_for_teardowns();
  }
  return best;
}

int run_fix(const FixCorpus& c) {
  std::ostringstream out, err;
  cli::Io io{&out, &err};
  return cli::main({"fix", c.paper, "--out", c.out}, io);
}

void BM_BareLoadForFix(benchmark::State& state) {
  const FixCorpus& c = fix_corpus();
  for (auto _ : state) {
    docxutils::Loaded l = docxutils::load(c.paper);
    benchmark::DoNotOptimize(l.root.get());
  }
}

void BM_CliFix(benchmark::State& state) {
  const FixCorpus& c = fix_corpus();
  const double load = bare_load_seconds(c.paper);
  // Best times, as for the load: a shared machine only ever adds to a run. Trees a run lets go
  // are taken apart on helper threads; the next run waits for them, as a user's next
  // command would find them gone.
  double best = 1e9;
  for (auto _ : state) {
    int status = 0;
    best = std::min(best, seconds_of([&] { status = run_fix(c); }));
    if (status != 0) state.SkipWithError("velmora fix failed on the large paper");
    xml::wait_for_teardowns();
  }
  state.counters["bare_load_ms"] = load * 1e3;
  state.counters["best_ms"] = best * 1e3;
  state.counters["bare_loads"] = best / load;
  state.counters["goal_met"] = best / load <= FIX_GOAL_LOADS ? 1 : 0;
}

// The command's steps one by one, each as a multiple of a bare load, to show where the time of
// a fix goes. They run on the outputs of one earlier fix run.
void step(benchmark::State& state, const std::function<void(const FixCorpus&)>& fn) {
  const FixCorpus& c = fix_corpus();
  if (run_fix(c) != 0) {
    state.SkipWithError("velmora fix failed on the large paper");
    return;
  }
  const double load = bare_load_seconds(c.paper);
  double best = 1e9;
  for (auto _ : state) {
    best = std::min(best, seconds_of([&] { fn(c); }));
    xml::wait_for_teardowns();
  }
  state.counters["bare_loads"] = best / load;
}

void BM_FixStepFixer(benchmark::State& state) {
  step(state, [](const FixCorpus& c) { engine::run_fix_headings(c.paper, c.out); });
}
void BM_FixStepReferences(benchmark::State& state) {
  step(state, [](const FixCorpus& c) { engine::run_reformat_refs(c.out, c.out + ".refs.docx"); });
}
void BM_FixStepFacts(benchmark::State& state) {
  step(state, [](const FixCorpus& c) { benchmark::DoNotOptimize(cli::_doc_facts(c.out)); });
}
void BM_FixStepRecheck(benchmark::State& state) {
  step(state, [](const FixCorpus& c) { engine::run_check(c.out); });
}

}  // namespace

BENCHMARK(BM_FixStepFixer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_FixStepReferences)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_FixStepFacts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_FixStepRecheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_BareLoadForFix)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CliFix)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace velmora::bench
