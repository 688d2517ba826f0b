// libFuzzer target: the fuzzed bytes become the document, styles and comments parts of an
// otherwise valid package (split at their first two NUL bytes, see fuzz_support.h), so that
// nearly every input reaches the XML parser and the engines behind it. Each engine must
// answer with its result or a velmora::Error; what it writes must parse again, and a second
// run over its own output must change nothing.
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "core/check/format_checker.h"
#include "core/docx/package.h"
#include "core/fix/headings_fix.h"
#include "core/profile/format_profile.h"
#include "core/refs/ref_reformat.h"
#include "core/tables/three_line_table.h"
#include "fuzz_support.h"
#include "xml/parse.h"

using namespace velmora;
namespace fs = std::filesystem;

namespace {

// Every XML member of a written package parses; the member texts, by name, for comparing.
fuzzing::Parts written_package(const std::string& path, const std::string& engine) {
  fuzzing::Parts parts;
  try {
    const docxutils::Package pkg(path);
    for (const std::string& name : pkg.names()) {
      const std::string text = *pkg.read(name);
      if (name.ends_with(".xml") || name.ends_with(".rels")) xml::parse(text, name);
      parts.emplace_back(name, text);
    }
  } catch (const Error& e) {
    fuzzing::finding(engine + " wrote a package that does not read back: " + e.message());
  }
  return parts;
}

// The profile builder: the same template gives the same profile, its text reads back as it,
// and its summary renders.
void run_profile(const std::string& in) {
  Json profile;
  try {
    profile = format_profile::extract(in);
  } catch (const Error&) {
    return;
  }
  const std::string text = format_profile::profile_text(profile);
  if (dump_json(parse_json(text)) != dump_json(profile)) fuzzing::finding("profile text does not read back");
  if (dump_json(format_profile::extract(in)) != dump_json(profile))
    fuzzing::finding("a second profile build differs");
  format_profile::profile_summary_block(profile);
}

// The three-line rewrite: the rewritten document parses, and a second rewrite converts
// nothing and changes nothing.
void run_tables(const std::string& in) {
  std::string first;
  std::unique_ptr<xml::Element> styles;
  try {
    auto loaded = docxutils::load(in);
    styles = docxutils::_read_zip_xml(*loaded.pkg, "word/styles.xml");
    three_line_table::apply_three_line_tables(*loaded.root, styles.get());
    first = docxutils::to_doc_xml(*loaded.root);
  } catch (const Error&) {
    return;
  }
  std::unique_ptr<xml::Element> again;
  try {
    again = xml::parse(first, "rewritten document");
  } catch (const Error& e) {
    fuzzing::finding("the rewritten document does not parse: " + e.message());
  }
  const auto [converted, infos] = three_line_table::apply_three_line_tables(*again, styles.get());
  if (converted != 0) fuzzing::finding("a second three-line rewrite converted tables again");
  if (docxutils::to_doc_xml(*again) != first) fuzzing::finding("a second three-line rewrite changed the document");
}

// The reference re-layout through its command line: its output reads back, and a run over
// that output writes the same document and comments again.
void run_refs(const std::string& in, const std::string& dir) {
  const std::string out1 = dir + "/refs1.docx", out2 = dir + "/refs2.docx";
  std::error_code ec;
  fs::remove(out1, ec);
  fs::remove(out2, ec);
  auto run = [](const std::string& src, const std::string& dst) {
    std::ostringstream report;
    try {
      ref_reformat::main({"ref-reformat", src, "-o", dst}, report);
    } catch (const Error&) {
      return false;
    }
    return true;
  };
  if (!run(in, out1) || !fs::exists(out1)) return;
  const fuzzing::Parts first = written_package(out1, "ref-reformat");
  if (!run(out1, out2)) fuzzing::finding("ref-reformat refused its own output");
  const fuzzing::Parts second = written_package(out2, "ref-reformat");
  if (second != first) fuzzing::finding("a second reference re-layout changed the package");
}

// --- the checker and the fixer ---
// The checker reports on every package it can read; the fixer's output (general rules, no
// comments, so that two runs compare) reads back, the checker accepts it, and a second fix
// over it writes the same document.
std::string document_of(const fuzzing::Parts& parts) {
  for (const auto& [name, text] : parts)
    if (name == "word/document.xml") return text;
  return {};
}

bool check(const std::string& path) {
  std::ostringstream report;
  try {
    format_checker::main({"format_checker", path}, report);
  } catch (const Error&) {
    return false;
  }
  return true;
}

void run_check_and_fix(const std::string& in, const std::string& dir) {
  check(in);
  // The results' warnings read every part again, the numbers of its formatting included.
  docxutils::package_warnings(in);
  const std::string out1 = dir + "/fix1.docx", out2 = dir + "/fix2.docx";
  std::error_code ec;
  fs::remove(out1, ec);
  fs::remove(out2, ec);
  try {
    headings_fix::fix(in, out1, nullptr, false);
  } catch (const Error&) {
    return;
  }
  const fuzzing::Parts first = written_package(out1, "headings-fix");
  if (!check(out1)) fuzzing::finding("the checker refused the fixer's output");
  try {
    headings_fix::fix(out1, out2, nullptr, false);
  } catch (const Error& e) {
    fuzzing::finding("the fixer refused its own output: " + e.message());
  }
  if (document_of(written_package(out2, "headings-fix")) != document_of(first))
    fuzzing::finding("a second fix changed the document");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts =
      fuzzing::split_parts(std::string_view(reinterpret_cast<const char*>(data), size));
  if (parts[0].empty()) return 0;
  const std::string& dir = fuzzing::scratch_dir();
  const std::string in = dir + "/in.docx";
  if (!fuzzing::write_zip(in, fuzzing::docx_parts(parts[0], parts[1], parts[2])))
    fuzzing::finding("cannot write the input package");
  run_profile(in);
  run_tables(in);
  run_refs(in, dir);
  run_check_and_fix(in, dir);
  return 0;
}
