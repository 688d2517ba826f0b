// The selfcheck command: the state of the running program and of the files it ships with,
// for support and for acceptance runs of an installed build. It never fails.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>

#include "app/assetpath.h"
#include "app/docx_boot.h"
#include "app/engine.h"
#include "base/error.h"
#include "cli/cli.h"
#include "docxobj/document.h"
#include "docxobj/templates.h"
#include "platform/user_temp.h"

namespace velmora::cli {

namespace {

std::string compiler_version() {
#if defined(__clang__)
  return std::to_string(__clang_major__) + "." + std::to_string(__clang_minor__) + "." +
         std::to_string(__clang_patchlevel__);
#elif defined(__GNUC__)
  return std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." +
         std::to_string(__GNUC_PATCHLEVEL__);
#else
  return "0.0.0";
#endif
}

const char* platform_name() {
#if defined(_WIN32)
  return "win32";
#elif defined(__APPLE__)
  return "darwin";
#else
  return "linux";
#endif
}

// Argument 0 exactly as the process received it.
std::string argv0() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string first;
  std::getline(in, first, '\0');
  return first;
}

std::string cwd() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

std::string trace(const char* frame, const std::exception& e, std::size_t limit) {
  return engine::trace_text({frame}, e, limit);
}

}  // namespace

int cmd_selfcheck(const std::vector<std::string>& argv, Io& io) {
  const auto json_out = _opt(argv, "--json-out");
  Json r = Json::object();
  r["ok"] = true;
  r["cmd"] = "selfcheck";
  r["runtime"] = compiler_version();
  r["platform"] = platform_name();
  r["executable"] = platform::executable_path();
  r["argv0"] = argv0();
  r["cwd"] = cwd();
  // An installed build is not marked apart from a development build on this platform.
  r["packaged"] = false;
  try {
    r["docx_boot"] = docx_boot::report();
  } catch (const std::exception& e) {
    r["docx_boot"] = trace("docx_boot.report", e, 4);
  }
  try {
    const std::string version = docxobj::library_version();
    r["docx_library"] = version.empty() ? "?" : version;
    const std::string dir = docxobj::library_dir();
    r["docx_dir"] = dir;
    struct stat st {};
    const std::string header = dir + "/templates/default-header.xml";
    r["docx_templates_ok"] = ::stat(header.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    try {
      // A blank document's first section has no header: reading its paragraphs makes the
      // layer create the header from its header template.
      docxobj::Document doc = docxobj::Document::blank();
      auto sections = doc.sections();
      if (sections.empty()) throw Error("DocxError", "空白文档没有节");
      (void)sections.front().header().paragraphs();
      r["header_create"] = "ok";
    } catch (const std::exception& e) {
      r["header_create"] = trace("docxobj.Section.header", e, 8);
    }
  } catch (const std::exception& e) {
    r["docx_error"] = trace("docxobj", e, 4);
  }
  if (engine::all_engines_bound()) {
    r["engine_import"] = "ok";
  } else {
    Error missing("EngineUnavailable", "部分引擎未编入本程序");
    r["engine_import"] = trace("engine", missing, 4);
  }
  // The shipped files the program looks for and does not find, so that a support request
  // shows at once which pictures or which CA bundle an installation lacks.
  r["missing_assets"] = assetpath::missing_assets();
  _emit(r, json_out, io);
  return 0;
}

}  // namespace velmora::cli
