// Throughput of the package layer and the XML tree on a generated several-hundred-page paper,
// against the floors that zlib, libzip and Expat alone set. Run it by hand (Release build); it
// is no test and CI never runs it. The summary at the end compares the figures with the goals:
// a round trip of at most 2 times the floor of inflating every member, parsing document.xml
// with Expat (namespaces on, empty handlers) and deflating it at level 6; at least 100 MB/s of
// XML parse plus serialise on one core.
//
//   velmora_bench [benchmark flags] [--pages=N]   the benchmarks, on a paged paper with --pages
//   velmora_bench --write-paper=PATH [--pages=N]  only writes the generated paper to PATH
//                                                 (bench/vs_python_docx.py uses it)
#include <benchmark/benchmark.h>
#include <expat.h>
#include <sched.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/parallel.h"
#include "core/docx/package.h"
#include "core/docx/paragraphs.h"
#include "core/docx/styles.h"
#include "core/refs/ref_locate.h"
#include "paper_gen.h"
#include "xml/parse.h"
#include "xml/serialize.h"

#if __has_include("core/profile/format_profile.h")
#include "core/profile/format_profile.h"
#define VELMORA_BENCH_PROFILE 1
#endif
#if __has_include("core/check/format_checker.h")
#include "core/check/format_checker.h"
#define VELMORA_BENCH_CHECK 1
#endif

#if __has_include("core/fix/headings_fix.h")
#include <iostream>
#include <sstream>

#include "core/fix/headings_fix.h"
#define VELMORA_BENCH_FIX 1
#endif

namespace velmora::bench {

namespace {

constexpr double MB = 1e6;
constexpr double ROUND_TRIP_GOAL = 2.0;
constexpr double XML_GOAL_MBPS = 100.0;
constexpr double CHECK_GOAL = 2.0;  // a check at most twice a bare load of the package

// The generated paper and what every benchmark needs of it, made once before the runs.
struct Corpus {
  std::string dir;
  std::string paper;
  std::string out;  // written over by the writing benchmarks
  std::string document_xml;
  PaperStats stats;
  std::size_t elements = 0;
  int pages = 0;  // 0: the fixed run-heavy paper

  ~Corpus() {
    if (!dir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  }
};

Corpus* corpus = nullptr;

void make_corpus(Corpus& c) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "velmora_bench_XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  c.dir = tmpl;
  c.paper = c.dir + "/大型论文.docx";
  c.out = c.dir + "/out.docx";
  auto t0 = std::chrono::steady_clock::now();
  c.stats = c.pages > 0 ? write_paged_paper(c.paper, c.pages) : write_large_paper(c.paper);
  auto t1 = std::chrono::steady_clock::now();
  docxutils::Package pkg(c.paper);
  c.document_xml = *pkg.read("word/document.xml");
  c.elements = xml::parse(c.document_xml)->iter().size();
  const PaperStats& s = c.stats;
  std::printf(
      "generated paper: %s\n  document.xml %.2f MB (%zu elements), styles.xml %.1f kB, comments.xml %.1f kB\n"
      "  %d paragraphs, %d tables, %d headings, %d figures, %d references, %d comments\n"
      "  %d members, %.2f MB uncompressed, %.2f MB on disk, generated in %.2f s\n\n",
      c.paper.c_str(), s.document_xml_bytes / MB, c.elements, s.styles_xml_bytes / 1e3,
      s.comments_xml_bytes / 1e3, s.paragraphs, s.tables, s.headings, s.figures, s.references,
      s.comments, s.members, s.uncompressed_bytes / MB, s.package_bytes / MB,
      std::chrono::duration<double>(t1 - t0).count());
}

std::int64_t doc_bytes() { return static_cast<std::int64_t>(corpus->document_xml.size()); }

// The floor: what libzip needs to inflate every member and write each into a new archive
// with its own method (the stored picture stays stored, as Word and write_docx_files keep it;
// the rest is deflated again at libzip's default level, the one write_docx_files uses).
void zip_recompress(const std::string& src_path, const std::string& dst_path) {
  int err = 0;
  zip_t* src = zip_open(src_path.c_str(), ZIP_RDONLY, &err);
  if (!src) throw std::runtime_error("cannot open " + src_path);
  zip_t* dst = zip_open(dst_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!dst) {
    zip_discard(src);
    throw std::runtime_error("cannot create " + dst_path);
  }
  zip_int64_t n = zip_get_num_entries(src, 0);
  std::vector<std::string> data(static_cast<std::size_t>(n));  // alive until zip_close
  bool ok = true;
  for (zip_int64_t i = 0; i < n && ok; ++i) {
    auto ui = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_init(&st);
    zip_file_t* f = zip_stat_index(src, ui, 0, &st) == 0 ? zip_fopen_index(src, ui, 0) : nullptr;
    if (!f) {
      ok = false;
      break;
    }
    std::string& buf = data[static_cast<std::size_t>(i)];
    buf.resize(static_cast<std::size_t>(st.size));
    ok = zip_fread(f, buf.data(), st.size) == static_cast<zip_int64_t>(st.size);
    zip_fclose(f);
    zip_source_t* s = ok ? zip_source_buffer(dst, buf.data(), buf.size(), 0) : nullptr;
    zip_int64_t idx = s ? zip_file_add(dst, st.name, s, ZIP_FL_ENC_GUESS) : -1;
    if (idx < 0) {
      if (s) zip_source_free(s);
      ok = false;
      break;
    }
    ok = zip_set_file_compression(dst, static_cast<zip_uint64_t>(idx), st.comp_method, 0) == 0 &&
         zip_file_set_mtime(dst, static_cast<zip_uint64_t>(idx), st.mtime, 0) == 0;
  }
  ok = ok && zip_close(dst) == 0;
  if (!ok) zip_discard(dst);
  zip_discard(src);
  if (!ok) throw std::runtime_error("recompressing " + src_path + " failed");
}

void BM_ZipBaseline(benchmark::State& state) {
  for (auto _ : state) zip_recompress(corpus->paper, corpus->out);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(corpus->stats.uncompressed_bytes));
  state.counters["members"] = corpus->stats.members;
  state.counters["package_MB"] = corpus->stats.uncompressed_bytes / MB;
}

// The floor of a round trip: inflate every member, parse document.xml with Expat and
// handlers that do nothing (namespaces on, as xml::parse has them), deflate it again at
// level 6. No tree, no archive written.
void XMLCALL noop_start(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL noop_end(void*, const XML_Char*) {}
void XMLCALL noop_chars(void*, const XML_Char*, int) {}
void XMLCALL noop_ns(void*, const XML_Char*, const XML_Char*) {}

bool expat_noop(std::string_view text, bool ns) {
  XML_Parser p = ns ? XML_ParserCreateNS(nullptr, '\x01') : XML_ParserCreate(nullptr);
  if (ns) {
    XML_SetReturnNSTriplet(p, XML_TRUE);
    XML_SetStartNamespaceDeclHandler(p, noop_ns);
  }
  XML_SetElementHandler(p, noop_start, noop_end);
  XML_SetCharacterDataHandler(p, noop_chars);
  XML_Status st = XML_Parse(p, text.data(), static_cast<int>(text.size()), XML_TRUE);
  XML_ParserFree(p);
  return st == XML_STATUS_OK;
}

std::size_t deflate6(const std::string& text) {
  z_stream zs{};
  if (deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 0;
  std::string out(deflateBound(&zs, static_cast<uLong>(text.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int r = deflate(&zs, Z_FINISH);
  std::size_t n = r == Z_STREAM_END ? zs.total_out : 0;
  deflateEnd(&zs);
  return n;
}

void BM_RoundTripFloor(benchmark::State& state) {
  for (auto _ : state) {
    int err = 0;
    zip_t* z = zip_open(corpus->paper.c_str(), ZIP_RDONLY, &err);
    if (!z) {
      state.SkipWithError("cannot open the paper");
      break;
    }
    std::string doc;
    zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
      auto ui = static_cast<zip_uint64_t>(i);
      zip_stat_t st;
      zip_stat_init(&st);
      zip_file_t* f = zip_stat_index(z, ui, 0, &st) == 0 ? zip_fopen_index(z, ui, 0) : nullptr;
      if (!f) continue;
      std::string buf(static_cast<std::size_t>(st.size), '\0');
      zip_fread(f, buf.data(), st.size);
      zip_fclose(f);
      if (std::string_view(st.name) == "word/document.xml") doc = std::move(buf);
    }
    zip_discard(z);
    if (!expat_noop(doc, true)) {
      state.SkipWithError("Expat refused the document");
      break;
    }
    benchmark::DoNotOptimize(deflate6(doc));
  }
  state.SetBytesProcessed(state.iterations() * doc_bytes());
}

void BM_Load(benchmark::State& state) {
  for (auto _ : state) {
    docxutils::Loaded l = docxutils::load(corpus->paper);
    benchmark::DoNotOptimize(l.root.get());
  }
  state.SetBytesProcessed(state.iterations() * doc_bytes());
  state.counters["elements"] = static_cast<double>(corpus->elements);
  state.counters["elements/s"] = benchmark::Counter(
      static_cast<double>(corpus->elements), benchmark::Counter::kIsIterationInvariantRate);
}

// One walk of the whole document tree for its paragraphs, as most passes over a paper start.
void BM_WalkParagraphs(benchmark::State& state) {
  docxutils::Loaded l = docxutils::load(corpus->paper);
  const std::string p = docxutils::w("p");
  std::size_t n = 0;
  for (auto _ : state) {
    std::vector<xml::Element*> paras = l.root->descendants(p);
    n = paras.size();
    benchmark::DoNotOptimize(paras.data());
  }
  state.counters["paragraphs"] = static_cast<double>(n);
  state.counters["elements"] = static_cast<double>(corpus->elements);
}

void BM_Paragraphs(benchmark::State& state) {
  docxutils::Loaded l = docxutils::load(corpus->paper);
  std::size_t n = 0;
  for (auto _ : state) {
    auto records = docxutils::paragraphs(*l.root);
    n = records.size();
    benchmark::DoNotOptimize(records.data());
  }
  state.SetBytesProcessed(state.iterations() * doc_bytes());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
  state.counters["paragraphs"] = static_cast<double>(n);
}

// The lookup of the reference list, which every step of a fix asks of the whole paper.
void BM_LocateReferences(benchmark::State& state) {
  docxutils::Loaded l = docxutils::load(corpus->paper);
  const auto records = docxutils::paragraphs(*l.root);
  const auto styles_root = docxutils::_read_zip_xml(*l.pkg, "word/styles.xml");
  const docxutils::StyleTable styles = docxutils::styles_from_root(styles_root.get());
  std::size_t entries = 0;
  for (auto _ : state) {
    ref_reformat::RefListLocation loc = ref_reformat::locate_paper_ref_list(records, &styles);
    entries = loc.entries.size();
    benchmark::DoNotOptimize(loc.heading);
  }
  state.counters["entries"] = static_cast<double>(entries);
}

void BM_ToDocXml(benchmark::State& state) {
  docxutils::Loaded l = docxutils::load(corpus->paper);
  std::size_t out = 0;
  for (auto _ : state) {
    std::string text = docxutils::to_doc_xml(*l.root);
    out = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out));
  state.counters["out_MB"] = out / MB;
}

void BM_WriteDocxFiles(benchmark::State& state) {
  docxutils::Loaded l = docxutils::load(corpus->paper);
  docxutils::PartReplacements r;
  r.set("word/document.xml", docxutils::to_doc_xml(*l.root));
  for (auto _ : state) docxutils::write_docx_files(corpus->paper, corpus->out, r);
  state.SetBytesProcessed(state.iterations() * doc_bytes());
}

// What a fixing run does to the package: open and parse it, read the paragraphs, change the
// document, serialise it and write the package with the new document part.
void BM_RoundTrip(benchmark::State& state) {
  std::size_t n = 0;
  for (auto _ : state) {
    docxutils::Loaded l = docxutils::load(corpus->paper);
    auto records = docxutils::paragraphs(*l.root);
    n = records.size();
    if (!records.empty()) records.front().elem->set(docxutils::w("rsidR"), "00C0FFEE");
    docxutils::PartReplacements r;
    r.set("word/document.xml", docxutils::to_doc_xml(*l.root));
    docxutils::write_docx_files(corpus->paper, corpus->out, r);
  }
  state.SetBytesProcessed(state.iterations() * doc_bytes());
  state.counters["paragraphs"] = static_cast<double>(n);
}

void BM_XmlParse(benchmark::State& state) {
  for (auto _ : state) {
    auto root = xml::parse(corpus->document_xml);
    benchmark::DoNotOptimize(root.get());
  }
  state.SetBytesProcessed(state.iterations() * doc_bytes());
}

void BM_XmlSerialize(benchmark::State& state) {
  auto root = xml::parse(corpus->document_xml);
  for (auto _ : state) {
    std::string text = xml::serialize(*root, docxutils::w("t"));
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * doc_bytes());
}

void BM_XmlParseSerialize(benchmark::State& state) {
  for (auto _ : state) {
    auto root = xml::parse(corpus->document_xml);
    std::string text = xml::serialize(*root, docxutils::w("t"));
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * doc_bytes());
}

// The same on every usable core, as the package layer runs it: the body cut into runs parsed
// side by side, its children written side by side.
void BM_XmlParseSerializeCores(benchmark::State& state) {
  const unsigned cores = velmora::usable_cores();
  for (auto _ : state) {
    auto root = xml::parse(corpus->document_xml, "XML", cores);
    std::string text;
    xml::serialize_to(text, *root, docxutils::w("t"), cores);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * doc_bytes());
  state.counters["cores"] = cores;
}

// The ceiling: Expat alone on the same text, with handlers that do nothing, configured as
// xml::parse configures it (namespaces with triplets) and, for comparison, without
// namespace processing.
void bare_expat(benchmark::State& state, bool ns) {
  for (auto _ : state) {
    if (!expat_noop(corpus->document_xml, ns)) {
      state.SkipWithError("Expat refused the document");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * doc_bytes());
}

void BM_ExpatNoopNs(benchmark::State& state) { bare_expat(state, true); }
void BM_ExpatNoopPlain(benchmark::State& state) { bare_expat(state, false); }

#ifdef VELMORA_BENCH_PROFILE
void BM_FormatProfileExtract(benchmark::State& state) {
  for (auto _ : state) {
    Json profile = format_profile::extract(corpus->paper);
    benchmark::DoNotOptimize(&profile);
  }
  state.SetBytesProcessed(state.iterations() * doc_bytes());
  state.counters["paragraphs"] = corpus->stats.paragraphs;
  state.counters["comments"] = corpus->stats.comments;
}
#endif

#ifdef VELMORA_BENCH_FIX
// One whole fix run with general rules and comments, three-line tables included. Its goal:
// at most three bare loads plus one write of the same package. The counters give the budget
// measured in the same run ("budget_ms": three loads and one write, each the best of five,
// a write being the document part serialised and the package written) and "budget_used",
// the fix's best time over that budget; "goal_met" says whether it is at most 1. Best times,
// since a shared machine only ever adds to a run.
void BM_Fix(benchmark::State& state) {
  std::ostringstream sink;
  auto* old = std::cerr.rdbuf(sink.rdbuf());  // soft-step messages are not the figure
  auto seconds = [](const auto& fn) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  double best_fix = 1e9;
  for (auto _ : state) {
    best_fix = std::min(best_fix, seconds([] {
      headings_fix::FixResult r = headings_fix::fix(corpus->paper, corpus->out, nullptr, true,
                                                    std::nullopt, true);
      benchmark::DoNotOptimize(&r);
    }));
    xml::wait_for_teardowns();  // the next run starts on a quiet machine, as a user's would
  }
  std::cerr.rdbuf(old);
  double load = 1e9, write = 1e9;
  for (int i = 0; i < 5; ++i) {
    load = std::min(load, seconds([] { docxutils::Loaded l = docxutils::load(corpus->paper); }));
    xml::wait_for_teardowns();
  }
  {
    docxutils::Loaded l = docxutils::load(corpus->paper);
    for (int i = 0; i < 5; ++i)
      write = std::min(write, seconds([&] {
        docxutils::PartReplacements r;
        r.set("word/document.xml", docxutils::to_doc_xml(*l.root));
        docxutils::write_docx_files(corpus->paper, corpus->out, r);
      }));
  }
  const double budget = 3 * load + write;
  state.SetBytesProcessed(state.iterations() * doc_bytes());
  state.counters["best_ms"] = best_fix * 1e3;
  state.counters["load_ms"] = load * 1e3;
  state.counters["write_ms"] = write * 1e3;
  state.counters["budget_ms"] = budget * 1e3;
  state.counters["budget_used"] = best_fix / budget;
  state.counters["goal_met"] = best_fix <= budget ? 1 : 0;
}
#endif

#ifdef VELMORA_BENCH_CHECK
// One check run as the engine facade asks for it, general rules or against a profile built
// from the paper itself (every requirement present, so every profile-driven check runs).
void BM_Check(benchmark::State& state) {
  const Json profile = state.range(0) ? format_profile::extract(corpus->paper) : Json();
  std::size_t issues = 0;
  for (auto _ : state) {
    format_checker::Diagnosis d = format_checker::_diagnose(corpus->paper, profile);
    issues = d.all_issues.size();
    std::string report = format_checker::render_report(corpus->paper, d, profile);
    benchmark::DoNotOptimize(report.data());
  }
  state.SetBytesProcessed(state.iterations() * doc_bytes());
  state.counters["issues"] = static_cast<double>(issues);
}
#endif

// Every iteration is tens to hundreds of milliseconds and some write files: wall time.
BENCHMARK(BM_ZipBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoundTripFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WalkParagraphs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Paragraphs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LocateReferences)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToDocXml)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteDocxFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XmlParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XmlSerialize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XmlParseSerialize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XmlParseSerializeCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExpatNoopNs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExpatNoopPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef VELMORA_BENCH_CHECK
BENCHMARK(BM_Check)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
#ifdef VELMORA_BENCH_PROFILE
BENCHMARK(BM_FormatProfileExtract)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
#ifdef VELMORA_BENCH_FIX
BENCHMARK(BM_Fix)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
#endif

// Prints as the console reporter does and keeps each benchmark's seconds per iteration (the
// median when repetitions are asked for, which a busy machine disturbs least) for the
// summary.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;
  std::map<std::string, double> seconds;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred || r.iterations == 0) continue;
      bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type == Run::RT_Iteration || median) {
        std::string name = r.run_name.function_name;
        if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
        if (median || !seconds.count(name))
          seconds[name] = r.real_accumulated_time / static_cast<double>(r.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void print_summary(const std::map<std::string, double>& s) {
  auto get = [&](const char* name) {
    auto it = s.find(name);
    return it == s.end() ? -1.0 : it->second;
  };
  const double mb = corpus->document_xml.size() / MB;
  auto ms = [](double t) { return t * 1e3; };
  std::printf("\nsummary (document.xml %.2f MB, %zu elements, %d paragraphs, %d tables)\n", mb,
              corpus->elements, corpus->stats.paragraphs, corpus->stats.tables);
  cpu_set_t cpus;
  int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
  std::printf("  (to_doc_xml and deflating the new document part use up to %d threads; the rest runs on one)\n",
              cores);
  double load = get("BM_Load"), paras = get("BM_Paragraphs"), ser = get("BM_ToDocXml"),
         write = get("BM_WriteDocxFiles");
  if (load > 0 && paras > 0 && ser > 0 && write > 0)
    std::printf("  load %.1f ms + paragraphs %.1f ms + to_doc_xml %.1f ms + write_docx_files %.1f ms = %.1f ms\n",
                ms(load), ms(paras), ms(ser), ms(write), ms(load + paras + ser + write));
  double floor = get("BM_RoundTripFloor"), base = get("BM_ZipBaseline"), trip = get("BM_RoundTrip");
  if (floor > 0 && trip > 0) {
    double ratio = trip / floor;
    std::printf("  round trip %.1f ms vs floor (inflate all + Expat no-op + deflate 6) %.1f ms: %.2fx "
                "(goal <= %.1fx) %s\n",
                ms(trip), ms(floor), ratio, ROUND_TRIP_GOAL, ratio <= ROUND_TRIP_GOAL ? "MET" : "MISSED");
    if (paras > 0)
      std::printf("    without paragraphs: %.1f ms, %.2fx\n", ms(trip - paras), (trip - paras) / floor);
  } else {
    std::printf("  round trip vs floor: not measured (run both BM_RoundTripFloor and BM_RoundTrip)\n");
  }
  if (base > 0 && trip > 0)
    std::printf("    libzip re-deflating every member: %.1f ms (round trip %.2fx of it)\n", ms(base), trip / base);
  double fx = get("BM_Fix");
  if (fx > 0 && load > 0 && write > 0) {
    const double goal = 3 * load + write;
    std::printf("  fix %.1f ms vs 3 loads + 1 write %.1f ms: %.2fx (goal <= 1.0x) %s\n", ms(fx), ms(goal),
                fx / goal, fx <= goal ? "MET" : "MISSED");
  }
  double check = get("BM_Check/0"), check_prof = get("BM_Check/1");
  if (load > 0 && check > 0) {
    double worst = std::max(check, check_prof);
    std::printf("  check %.1f ms (general rules), %.1f ms (with profile) vs load %.1f ms: %.2fx (goal <= %.1fx) %s\n",
                ms(check), ms(check_prof), ms(load), worst / load, CHECK_GOAL,
                worst / load <= CHECK_GOAL ? "MET" : "MISSED");
  }
  double ps = get("BM_XmlParseSerialize");
  if (ps > 0) {
    double mbps = mb / ps;
    std::printf("  XML parse + serialise: %.1f MB/s on one core (goal >= %.0f MB/s) %s\n", mbps, XML_GOAL_MBPS,
                mbps >= XML_GOAL_MBPS ? "MET" : "MISSED");
  } else {
    std::printf("  XML parse + serialise: not measured (run BM_XmlParseSerialize)\n");
  }
  double pc = get("BM_XmlParseSerializeCores");
  if (pc > 0)
    std::printf("  XML parse + serialise on %d cores: %.1f MB/s (goal >= %.0f MB/s) %s\n", cores, mb / pc,
                XML_GOAL_MBPS, mb / pc >= XML_GOAL_MBPS ? "MET" : "MISSED");
  double p = get("BM_XmlParse"), w = get("BM_XmlSerialize");
  if (p > 0 && w > 0)
    std::printf("    of which parse %.1f MB/s (tree freed included), serialise %.1f MB/s\n", mb / p, mb / w);
  double en = get("BM_ExpatNoopNs"), ep = get("BM_ExpatNoopPlain");
  if (en > 0) {
    std::printf("    ceiling: Expat alone with no-op handlers %.1f MB/s as configured (namespaces, triplets)",
                mb / en);
    if (ep > 0) std::printf(", %.1f MB/s without namespace processing", mb / ep);
    std::printf("\n    with Expat's parse alone at %.1f ms, parse + serialise can reach at most %.1f MB/s\n",
                ms(en), w > 0 ? mb / (en + w) : mb / en);
  }
}

}  // namespace

}  // namespace velmora::bench

int main(int argc, char** argv) {
  using namespace velmora::bench;
  // Our own flags first; the rest are Google Benchmark's.
  std::string write_to;
  int pages = 0;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a.starts_with("--write-paper=")) {
      write_to = std::string(a.substr(14));
    } else if (a.starts_with("--pages=")) {
      pages = std::atoi(argv[i] + 8);
      if (pages < 1) {
        std::fprintf(stderr, "--pages needs a positive number\n");
        return 1;
      }
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  if (!write_to.empty()) {
    try {
      PaperStats s = pages > 0 ? write_paged_paper(write_to, pages) : write_large_paper(write_to);
      std::printf("%s: document.xml %zu bytes, %d paragraphs, %d tables, %d references, %zu bytes on disk\n",
                  write_to.c_str(), s.document_xml_bytes, s.paragraphs, s.tables, s.references, s.package_bytes);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "cannot generate the paper: %s\n", e.what());
      return 1;
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Corpus c;
  c.pages = pages;
  try {
    make_corpus(c);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot generate the benchmark paper: %s\n", e.what());
    return 1;
  }
  corpus = &c;
  RecordingReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                   : benchmark::ConsoleReporter::OO_Tabular);
  try {
    benchmark::RunSpecifiedBenchmarks(&reporter);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    return 1;
  }
  benchmark::Shutdown();
  print_summary(reporter.seconds);
  return 0;
}
