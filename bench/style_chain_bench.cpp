// Cost of a styles part whose styles are based on one another 20,000 deep: `velmora check` and
// `velmora fix` of a generated paper with its own styles, and of the same paper whose root
// styles are based on the end of a chain of 20,000 styles, each based on the one before (so
// every paragraph's style chain runs 20,000 deep; the styles part grows to about 2.4 MB).
// Each style's chain is resolved once, so the chained paper should cost at most CHAIN_GOAL
// times the plain one; "times_plain" on the BM_*ChainedStyles lines gives the ratio (best run
// over best run) and "goal_met" whether it holds. A third copy holds the same 20,000 styles
// side by side, none based on another: "times_flat" (chained over flat) is what the chain
// itself costs beyond the size of the styles part, which every step reads. On a short paper
// the styles part outweighs the document part several times, so "times_plain" there mostly
// measures that size. The argument is the paper: 0 the large run-heavy paper of the other
// benchmarks (several hundred pages), else a text-heavy paper of that many pages.
//
//   velmora_bench --benchmark_filter=ChainedStyles
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/docx/package.h"
#include "paper_gen.h"
#include "xml/element.h"
#include "xml/parse.h"

namespace velmora::bench {

namespace {

constexpr int CHAIN_DEPTH = 20000;
constexpr double CHAIN_GOAL = 3.0;

// `paper` with CHAIN_DEPTH more styles, "Chain0" … each based on the one before, and every
// style of its own that is based on none based on the last of them; with `chained` false the
// same styles, based on none.
void write_chained_copy(const std::string& paper, const std::string& dst, bool chained = true) {
  docxutils::Package pkg(paper);
  std::unique_ptr<xml::Element> root = docxutils::_read_zip_xml(pkg, "word/styles.xml");
  if (!root) throw std::runtime_error("the generated paper has no styles part");
  const xml::Name style = docxutils::w("style"), name = docxutils::w("name"),
                  based_on = docxutils::w("basedOn"), id = docxutils::w("styleId"),
                  type = docxutils::w("type"), val = docxutils::w("val");
  const std::string last = "Chain" + std::to_string(CHAIN_DEPTH - 1);
  for (xml::Element* s : root->findall(style)) {
    if (!chained || s->find(based_on)) continue;
    const xml::Element* n = s->find(name);
    s->insert(n ? static_cast<std::size_t>(s->index_of(n)) + 1 : 0, based_on)->set(val, last);
  }
  for (int i = 0; i < CHAIN_DEPTH; ++i) {
    xml::Element* s = root->append(style);
    s->set(type, "paragraph");
    s->set(id, "Chain" + std::to_string(i));
    s->append(name)->set(val, "Chain " + std::to_string(i));
    if (chained && i > 0) s->append(based_on)->set(val, "Chain" + std::to_string(i - 1));
  }
  docxutils::PartReplacements r;
  r.set("word/styles.xml", docxutils::to_doc_xml(*root));
  docxutils::write_docx_files(paper, dst, r);
}

struct ChainCorpus {
  std::string dir, plain, chained, flat, out;
  explicit ChainCorpus(int pages) {
    dir = (std::filesystem::temp_directory_path() / ("vlm_chain_bench_" + std::to_string(pages))).string();
    std::filesystem::create_directories(dir);
    plain = dir + "/paper.docx";
    chained = dir + "/paper_chained.docx";
    flat = dir + "/paper_flat.docx";
    out = dir + "/fixed.docx";
    if (pages > 0)
      write_paged_paper(plain, pages);
    else
      write_large_paper(plain);
    write_chained_copy(plain, chained);
    write_chained_copy(plain, flat, false);
  }
  ~ChainCorpus() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

ChainCorpus& chain_corpus(int pages) {
  static std::map<int, std::unique_ptr<ChainCorpus>> made;
  auto& c = made[pages];
  if (!c) c = std::make_unique<ChainCorpus>(pages);
  return *c;
}

double seconds_of(const auto& fn) {
  auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int command(const std::vector<std::string>& argv) {
  std::ostringstream out, err;
  cli::Io io{&out, &err};
  return cli::main(argv, io);
}

// Best times of one command on the plain paper (over `plain_runs`) and on the chained one.
void plain_and_chained(benchmark::State& state, const std::vector<std::string>& args, int plain_runs) {
  const ChainCorpus& c = chain_corpus(static_cast<int>(state.range(0)));
  auto argv = [&](const std::string& paper) {
    std::vector<std::string> v = {args.front(), paper};
    v.insert(v.end(), args.begin() + 1, args.end());
    return v;
  };
  double plain = 1e9, flat = 1e9, chained = 1e9;
  for (int i = 0; i < plain_runs; ++i) {
    int status = 0;
    plain = std::min(plain, seconds_of([&] { status = command(argv(c.plain)); }));
    xml::wait_for_teardowns();
    if (status != 0) state.SkipWithError("the command failed on the plain paper");
    flat = std::min(flat, seconds_of([&] { status = command(argv(c.flat)); }));
    xml::wait_for_teardowns();
    if (status != 0) state.SkipWithError("the command failed on the paper with flat styles");
  }
  for (auto _ : state) {
    int status = 0;
    chained = std::min(chained, seconds_of([&] { status = command(argv(c.chained)); }));
    xml::wait_for_teardowns();
    if (status != 0) state.SkipWithError("the command failed on the chained paper");
  }
  state.counters["plain_ms"] = plain * 1e3;
  state.counters["chained_ms"] = chained * 1e3;
  state.counters["flat_ms"] = flat * 1e3;
  state.counters["times_plain"] = chained / plain;
  state.counters["times_flat"] = chained / flat;
  state.counters["goal_met"] = chained / plain <= CHAIN_GOAL ? 1 : 0;
}

void BM_CheckChainedStyles(benchmark::State& state) {
  plain_and_chained(state, {"check"}, 5);
}

void BM_FixChainedStyles(benchmark::State& state) {
  plain_and_chained(state, {"fix", "--out", chain_corpus(static_cast<int>(state.range(0))).out}, 3);
}

}  // namespace

BENCHMARK(BM_CheckChainedStyles)->Arg(100)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FixChainedStyles)->Arg(100)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace velmora::bench
