/*
 * Finds a template folder that holds the must-have files, gives each reader slot of the docxobj
 * layer a closure that reads one file from it, then reads one template back as a test. apply()
 * starts from a fresh g_last and records there the folder, the replaced readers and the reasons
 * for those left alone. report() turns that state into JSON but repeats the test, so its result
 * tells how reading works at that moment.
 */
#include "app/docx_boot.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "docxobj/templates.h"
#include "platform/user_temp.h"

namespace velmora::docx_boot {

namespace fs = std::filesystem;

namespace {

struct Status {
  std::string templates_dir;
  std::vector<std::string> patched;
  std::vector<std::string> reasons;
  Json ok;  // null until a replacement run verified
  std::optional<int> count;
};

bool g_applied = false;
Status g_last;

bool regular_file(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string repr(const std::exception& e) {
  if (auto* v = dynamic_cast<const Error*>(&e)) return v->kind() + "('" + v->message() + "')";
  return std::string("Error('") + e.what() + "')";
}

// Nothing is opened here, so a missing file shows up only when the reader is called. Copies of the
// closure share the cache; a failed read leaves it empty and the next call tries again.
docxobj::TemplateReader make_reader(const std::string& tpl_dir, const std::string& fname) {
  // One cache per reader: the file is read at most once after its first success.
  auto cache = std::make_shared<std::optional<std::string>>();
  std::string path = (fs::path(tpl_dir) / fname).string();
  return [cache, path]() -> std::string {
    if (!*cache) *cache = files::read_file(path);
    return **cache;
  };
}

// Yields the template's length as a number, or an "error: ..." text, so the JSON type tells
// success from failure. Only the header template is tried.
Json verify() {
  try {
    return static_cast<long long>(docxobj::read_template("HeaderPart").size());
  } catch (const std::exception& e) {
    return "error: " + repr(e);
  }
}

// Adds to g_last.reasons, so apply() must reset g_last first. An entry that cannot be patched
// costs only its own reader.
std::vector<std::string> patch_readers(const std::string& tpl_dir) {
  std::vector<std::string> done;
  for (const auto& p : docxobj::part_types()) {
    const std::string type(p.type_name), reader(p.reader_name);
    if (!docxobj::has_unit(p.unit)) {
      g_last.reasons.push_back("import " + std::string(p.unit) + " failed: ModuleNotFound");
      continue;
    }
    docxobj::TemplateReader* slot = docxobj::find_reader(p.unit, p.type_name, p.reader_name);
    if (!slot) {
      g_last.reasons.push_back(type + "." + reader + " 不存在（docx 版本差异）");
      continue;
    }
    try {
      *slot = make_reader(tpl_dir, std::string(p.file));
      done.push_back(type + "." + reader);
    } catch (const std::exception& e) {
      g_last.reasons.push_back("patch " + type + "." + reader + " failed: " + repr(e));
    }
  }
  return done;
}

}  // namespace

std::vector<std::string> _program_dirs() {
  std::vector<std::string> out;
  std::string dir = platform::executable_dir();
  if (!dir.empty()) out.push_back(dir);
  return out;
}

bool _looks_like_templates(const std::string& d) {
  try {
    for (const auto& name : MUST_HAVE)
      if (!regular_file((fs::path(d) / name).string())) return false;
    return true;
  } catch (...) {
    return false;
  }
}

std::string _find_templates_dir(const std::vector<std::string>& bases) {
  for (const auto& base : bases) {
    std::string cand = (fs::path(base) / "docx" / "templates").string();
    if (_looks_like_templates(cand)) return cand;
  }
  for (const auto& base : bases) {
    try {
      std::error_code ec;
      if (fs::path(base).filename() == "templates" && _looks_like_templates(base)) return base;
      fs::recursive_directory_iterator it(base, fs::directory_options::skip_permission_denied, ec);
      if (ec) continue;
      // depth() is 0 for the direct children of the base: base/a/b/c/d/templates has depth 4 and
      // is still examined, but nothing below it is.
      for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        // is_directory() follows links, so a link to a folder needs its own test to be passed
        // over.
        if (!it->is_directory(ec) || it->is_symlink(ec)) {
          if (it->is_symlink(ec)) it.disable_recursion_pending();
          continue;
        }
        const std::string p = it->path().string();
        if (it->path().filename() == "templates" && _looks_like_templates(p)) return p;
        // Depth of this folder below the base: stop going down at five levels.
        if (it.depth() + 1 >= 5) it.disable_recursion_pending();
      }
    } catch (...) {
      // An unreadable base ends its walk; the next base follows.
    }
  }
  return "";
}

int apply(const std::optional<std::string>& base_dir) {
  if (g_applied && !base_dir) return g_last.count.value_or(0);
  // Set before the search, so a search that finds nothing counts too: the next call without a
  // folder returns 0 and does not search again.
  g_applied = true;
  g_last = Status{};
  g_last.count = 0;
  std::vector<std::string> bases;
  // An empty folder name gets past the early return above, yet searches the program folders.
  if (base_dir && !base_dir->empty())
    bases.push_back(*base_dir);
  else
    bases = _program_dirs();
  const std::string found = _find_templates_dir(bases);
  if (found.empty()) {
    g_last.reasons.push_back("未在候选目录下找到 docx/templates（候选：" +
                             (bases.empty() ? std::string("(无)") : text::join(bases, ", ")) + "）");
    return 0;
  }
  g_last.templates_dir = found;
  g_last.patched = patch_readers(found);
  g_last.count = static_cast<int>(g_last.patched.size());
  g_last.ok = verify();
  return *g_last.count;
}

Json report() {
  Json r = Json::object();
  Json dirs = Json::array();
  for (const auto& d : _program_dirs()) dirs.push_back(d);
  r["program_dirs"] = dirs;
  r["templates_dir"] = g_last.templates_dir;
  r["patched"] = Json(g_last.patched);
  r["reasons"] = Json(g_last.reasons);
  r["templates_ok"] = verify();
  return r;
}

}  // namespace velmora::docx_boot
