#include "app/conversion.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/error.h"
#include "app/online.h"
#include "base/files.h"
#include "base/text.h"
#include "platform/office.h"
#include "platform/process.h"
#include "platform/user_temp.h"

namespace velmora::engine {

namespace fs = std::filesystem;

const std::string_view NO_CONVERTER_MESSAGE =
    "检测到旧格式文件（.doc / .wps），自动转换未成功。\n"
    "已尝试：LibreOffice（未安装）、本机 Word/WPS（转换结果异常，产物不是合法 .docx）。\n"
    "解决办法（任选其一）：\n"
    "① 安装免费的 LibreOffice（推荐，装好后本软件会自动转换）；\n"
    "② 用 Word 或 WPS 打开该文件，手动执行「另存为 → Word 文档(.docx)」后再用本软件处理。";

namespace {

std::vector<std::string> g_conv_dirs;

bool regular_file(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string lower_extension(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  auto dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  // A name whose only dots stand at its start (".doc") has no extension.
  if (name.find_first_not_of('.') == std::string::npos || dot < name.find_first_not_of('.'))
    return "";
  return text::lower(name.substr(dot));
}

std::string make_conv_dir() {
  std::string tmpl = platform::system_temp_dir() + "/vlm_conv_XXXXXX";
  if (!files::make_temp_dir(tmpl)) throw Error("FileError", "无法创建临时目录：" + tmpl);
  _track_conv_dir(tmpl);
  return tmpl;
}

// Child output is judged by bytes; a message shown to the user is decoded with replacement,
// so output in another code page can never turn a finished conversion into a failure.
std::string decoded(const std::string& bytes) { return text::from_u32(text::to_u32(bytes)); }

}  // namespace

const std::vector<std::string>& _conv_dirs() { return g_conv_dirs; }

std::string _file_url(const std::string& absolute_path) { return "file://" + online::percent_encode(absolute_path); }

void _track_conv_dir(const std::string& out_dir) { g_conv_dirs.push_back(out_dir); }

void cleanup_conv_dirs() {
  while (!g_conv_dirs.empty()) {
    std::string d = g_conv_dirs.back();
    g_conv_dirs.pop_back();
    std::error_code ec;
    fs::remove_all(d, ec);
  }
}

bool _looks_like_ole2(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  unsigned char buf[8] = {};
  in.read(reinterpret_cast<char*>(buf), 8);
  if (in.gcount() != 8) return false;
  return std::equal(OLE2_MAGIC.begin(), OLE2_MAGIC.end(), buf);
}

std::optional<std::string> find_soffice() {
  for (const char* name : {"soffice", "libreoffice"})
    if (auto p = platform::find_executable(name)) return p;
#ifdef _WIN32
  for (const char* p : {"C:\\Program Files\\LibreOffice\\program\\soffice.exe",
                        "C:\\Program Files (x86)\\LibreOffice\\program\\soffice.exe"})
    if (regular_file(p)) return std::string(p);
#endif
  return std::nullopt;
}

std::string _convert_doc_to_docx(const std::string& path, const std::string& soffice) {
  const std::string out_dir = make_conv_dir();
  // An absolute input path: a name starting with "-" must not read as an option. Its own
  // user profile: a LibreOffice the user has open would otherwise take the request over and
  // the child would exit without converting anything. The profile and the output folder are
  // given as URLs: LibreOffice reads "%" in them as an escape even in a plain path, so a temp
  // folder with a space, "%" or Chinese must be encoded to name this folder and no other.
  std::error_code ec;
  const std::string input = fs::absolute(path, ec).lexically_normal().string();
  platform::ProcessResult res;
  try {
    res = platform::run_process({soffice, "-env:UserInstallation=" + _file_url(out_dir + "/lo_profile"),
                                 "--headless", "--convert-to", "docx", "--outdir", _file_url(out_dir),
                                 ec ? path : input},
                                SOFFICE_TIMEOUT_S);
  } catch (const std::exception& e) {
    throw Error("ConversionError", std::string("调用 LibreOffice 失败：") + e.what());
  }
  if (res.exit_status != 0) {
    std::string msg = text::strip(decoded(res.err));
    if (msg.empty()) msg = text::strip(decoded(res.out));
    throw Error("ConversionError", "LibreOffice 转换失败：" + text::left(msg, 600));
  }
  for (const auto& entry : fs::directory_iterator(out_dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (text::ends_with(text::lower(name), ".docx") && entry.is_regular_file(ec))
      return (fs::path(out_dir) / name).string();
  }
  throw Error("ConversionError", "LibreOffice 未生成 .docx 文件，请确认文件未损坏。");
}

std::pair<std::optional<std::string>, std::optional<std::string>> _convert_doc_via_ms_app(
    const std::string& path) {
  const std::string out_dir = make_conv_dir();
  if (auto p = platform::_convert_doc_via_com_inproc(path, out_dir))
    return {p, std::string(NOTE_INPROC)};
  if (auto p = platform::_convert_doc_via_script_host(path, out_dir))
    return {p, std::string(NOTE_SCRIPT_HOST)};
  return {std::nullopt, std::nullopt};
}

NormalizedInput normalize_input(const std::string& path) {
  if (!regular_file(path)) throw Error("FileNotFound", "文件不存在：" + path);
  const std::string ext = lower_extension(path);
  if (ext == ".docx") return {path, std::nullopt};
  if (ext != ".doc" && ext != ".wps" && !_looks_like_ole2(path)) return {path, std::nullopt};
  if (auto soffice = find_soffice())
    return {_convert_doc_to_docx(path, *soffice), std::string(NOTE_LIBREOFFICE)};
  auto [p, note] = _convert_doc_via_ms_app(path);
  if (p) return {*p, note};
  throw Error("ConversionError", std::string(NO_CONVERTER_MESSAGE));
}

}  // namespace velmora::engine
