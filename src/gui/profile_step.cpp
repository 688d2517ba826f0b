// Step one: which format rules the later steps use. A manual profile is taken over, a school
// template is turned into a profile file, and without either the general rules apply. All of
// it runs on the step runner's worker thread; the window's Tk variables are read and written
// on the Tk thread while the worker waits.
#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/conversion.h"
#include "app/engine.h"
#include "base/text.h"
#include "gui/app.h"
#include "platform/user_temp.h"

namespace velmora::gui {

namespace {

constexpr const char* MANUAL_MISSING =
    "您选择了「手动填写格式」，但尚未填写格式要求。\n\n请点击「手动填写格式要求 ›」按钮，录入标题 / "
    "正文 / 页边距等格式，再继续。";

bool is_regular_file(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::string sha1_hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha1(), nullptr) != 1)
    throw std::runtime_error("SHA-1 unavailable");
  std::string out;
  char buf[3];
  for (unsigned int i = 0; i < len; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", digest[i]);
    out += buf;
  }
  return out;
}

}  // namespace

std::string _profile_file_for(const std::string& template_path) {
  // The per-user temp folder, not the shared one: a profile planted under this fixed name by
  // another user would decide which rules the paper is checked and fixed against.
  std::string name = "vlm_profile_" + sha1_hex(text::strip(template_path)).substr(0, 10) + ".json";
  return (std::filesystem::path(platform::user_temp_dir()) / name).string();
}

bool App::_do_profile(const std::string& /*src*/) {
  if (input_mode.get_sync() == "manual") {
    if (_manual_filled && !manual_profile_path.empty()) {
      profile_path.set_sync(manual_profile_path);
      _profile_confirmed = true;
      tk.post([this] { _update_profile_box(); });
      tk.post([this] { _refresh_wizard(); });
      return true;
    }
    _post_message("info", "请先填写格式要求", MANUAL_MISSING);
    return false;
  }
  const std::string tpl = text::strip(template_path.get_sync());
  if (is_regular_file(tpl)) {
    auto path = _extract_profile(tpl);
    if (path) {
      _debug("学校模板画像已保存：" + *path);
    } else {
      _debug("学校模板要求提取失败（模板可能无样式/批注）");
      // The school's rules would silently not be applied: say so, as for no template.
      _post_message("info", "未能提取学校要求",
                    "未能从所选学校模板中提取格式要求（模板可能无样式/批注），将按通用论文格式规范检查 / "
                    "修正。\n\n如需按学校具体要求处理，请换用学校下发的带样式或批注的模板，再点“上一步”回到第①步重做。");
    }
    return true;
  }
  profile_path.set_sync("");
  _profile_confirmed = true;
  _post_message("info", "无需提取学校要求",
                "未选择学校模板，将按通用论文格式规范检查 / 修正。\n\n如需按学校具体要求处理，请点“上一步”回到第①步，"
                "先选择学校模板再重做。");
  tk.post([this] { _update_profile_box(); });
  return true;
}

std::optional<std::string> App::_extract_profile(const std::string& src) {
  engine::NormalizedInput in = engine::normalize_input(src);
  if (in.note && !in.note->empty()) _debug(*in.note);
  const std::string out = _profile_file_for(src);
  std::string text = engine::run_build_profile(in.docx_path, out);
  Json parsed;
  try {
    parsed = parse_json(text, "格式画像");
  } catch (const std::exception&) {
    parsed = nullptr;
  }
  if (parsed.is_null()) {
    profile_path.set_sync("");
    return std::nullopt;
  }
  profile_path.set_sync(out);
  _profile_confirmed = false;
  _profile_abandoned = false;
  tk.post([this] { _update_profile_box(); });
  return out;
}

std::optional<std::string> App::_ensure_profile_ready() {
  if (_profile_abandoned) return std::nullopt;
  std::string p = text::strip(profile_path.get_sync());
  if (is_regular_file(p)) return p;
  std::string t = text::strip(template_path.get_sync());
  if (is_regular_file(t)) return _extract_profile(t);
  return std::nullopt;
}

}  // namespace velmora::gui
