// libFuzzer target: hostile format profiles. The fuzzed bytes are a profile file and, after
// its first NUL byte, the document, styles and comments parts of a package (split as the
// engines target splits them), and the pair goes through the checker and the fixer as the
// command line runs them. Both must judge the profile alike: when reading it fails, both
// refuse it with that same message; when it reads, both run, and what the fixer writes
// parses again and is accepted by the checker with the same profile.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "core/check/format_checker.h"
#include "core/docx/package.h"
#include "core/fix/headings_fix.h"
#include "core/profile/profile_validate.h"
#include "fuzz_support.h"
#include "xml/parse.h"

using namespace velmora;
namespace fs = std::filesystem;

namespace {

// The message of the failure of `step`, or none when it ran through.
template <typename F>
std::optional<std::string> failure_of(F&& step) {
  try {
    step();
  } catch (const Error& e) {
    return e.kind() + ": " + e.message();
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const auto nul = in.find('\0');
  if (nul == std::string_view::npos) return 0;
  const std::vector<std::string> parts = fuzzing::split_parts(in.substr(nul + 1));
  if (parts[0].empty()) return 0;

  const std::string& dir = fuzzing::scratch_dir();
  const std::string profile = dir + "/profile.json", paper = dir + "/paper.docx", out = dir + "/fixed.docx";
  std::error_code ec;
  fs::remove(out, ec);
  files::write_file_atomic(profile, in.substr(0, nul));
  if (!fuzzing::write_zip(paper, fuzzing::docx_parts(parts[0], parts[1], parts[2])))
    fuzzing::finding("cannot write the input package");

  const std::optional<std::string> refused = failure_of([&] { format_profile::read_profile_file(profile); });
  std::ostringstream report;
  const std::optional<std::string> checked =
      failure_of([&] { format_checker::main({"format_checker", paper, "--profile", profile}, report); });
  const std::optional<std::string> fixed =
      failure_of([&] { headings_fix::main({"headings-fix", paper, out, "--profile", profile}, report); });
  if (refused) {
    if (checked != refused) fuzzing::finding("the checker judged a refused profile otherwise: " + checked.value_or("ran"));
    if (fixed != refused) fuzzing::finding("the fixer judged a refused profile otherwise: " + fixed.value_or("ran"));
    if (fs::exists(out)) fuzzing::finding("the fixer wrote an output for a refused profile");
    return 0;
  }
  if (fixed) return 0;  // the document itself may be refused
  for (const auto& [name, text] : fuzzing::read_package(out))
    if (name.ends_with(".xml") || name.ends_with(".rels")) {
      if (!xml::well_formed(text)) fuzzing::finding("the fixer wrote a part that does not parse: " + name);
    }
  if (auto again = failure_of([&] { format_checker::main({"format_checker", out, "--profile", profile}, report); }))
    fuzzing::finding("the checker refused the fixer's output: " + *again);
  return 0;
}
