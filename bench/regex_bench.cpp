// Matching over one long text: a walk over all matches (find_all, sub) and the reference
// parse of one very long entry must grow linearly with the text. Run by hand; the Big-O
// line of each benchmark family shows the growth.
#include <benchmark/benchmark.h>

#include <string>

#include "base/regex.h"
#include "core/refs/ref_reformat.h"

namespace velmora::bench {

namespace {

// About `chars` characters of a reference entry: mixed Chinese and Latin text with many
// short matches of the patterns below.
std::string long_entry(std::size_t chars) {
  std::string s = "[1] 张三, 李四. ";
  const std::string piece = "论文格式研究 , Study of format . ";
  while (s.size() / 2 < chars) s += piece;
  return s + "[J]. 学报, 2020.";
}

void BM_FindAllLongText(benchmark::State& state) {
  static const text::Regex spaces(R"(\s+)");
  const std::string s = long_entry(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(spaces.find_all(s).size());
  state.SetComplexityN(state.range(0));
}

void BM_SubLongText(benchmark::State& state) {
  static const text::Regex before_comma(R"(\s+([,，.]))");
  const std::string s = long_entry(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(before_comma.sub("\\1", s).size());
  state.SetComplexityN(state.range(0));
}

void BM_ParseLongReference(benchmark::State& state) {
  const std::string s = long_entry(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ref_reformat::parse_ref(s).second);
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_FindAllLongText)->RangeMultiplier(2)->Range(40000, 320000)->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubLongText)->RangeMultiplier(2)->Range(40000, 320000)->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseLongReference)->RangeMultiplier(2)->Range(40000, 320000)->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace velmora::bench
