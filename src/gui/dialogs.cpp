// The small modal dialog of the completion messages, opening a saved file's folder, the
// feedback window and the update offer.
#include <filesystem>
#include <system_error>
#include <thread>

#include "app/assetpath.h"
#include "app/online.h"
#include "base/text.h"
#include "gui/app.h"
#include "gui/look.h"
#include "gui/settings.h"
#include "gui/side_windows.h"
#include "gui/text_wrap.h"
#include "platform/shell_open.h"

namespace fs = std::filesystem;

namespace velmora::gui {

namespace {

// The wrap length of the completion messages, in pixels of the design.
constexpr int MODAL_WRAP = 480;
// How long the mail client's opener may take to report that it failed.
constexpr int MAIL_CHECK_MS = 1000;
// How often a waiting update offer looks whether the main window is on screen yet.
constexpr int OFFER_RETRY_MS = 100;

}  // namespace

std::optional<std::string> App::_modal(const std::string& title, const std::string& text,
                                       const std::vector<std::pair<std::string, std::string>>& buttons) {
  static unsigned long counter = 0;
  const std::string var = "::vlm::_modal_result" + std::to_string(++counter);
  tk.try_call({"unset", "-nocomplain", var});
  std::string top = tk.widget("toplevel", root, {"-bg", PAPER});
  tk.call({"wm", "title", top, title});
  tk.call({"wm", "transient", top, root});
  // Text drawn larger than the design gets a wider line, as the dialogs get a larger size.
  const int wrap = static_cast<int>(MODAL_WRAP * (FONT_PX > 1.01 ? FONT_PX : 1.0));
  // The completion messages name saved files: a long path breaks after a folder, not inside a
  // name. A little room is left for Tk's own measure of the line.
  const std::string shown = wrap_at_separators(text, wrap - 4, [&](const std::string& line) {
    std::string px;
    if (!tk.try_call({"font", "measure", F_BODY, line}, &px)) return 0;
    return static_cast<int>(text::parse_int(px).value_or(0));
  });
  tk.call({"pack",
           tk.widget("label", top, {"-text", shown, "-bg", PAPER, "-fg", BODY, "-font", F_BODY,
                                    "-justify", "left", "-wraplength", std::to_string(wrap)}),
           "-padx", "24", "-pady", "20 14"});
  std::string row = tk.widget("frame", top, {"-bg", PAPER});
  tk.call({"pack", row, "-pady", "0 18"});
  for (const auto& [key, label] : buttons) {
    std::string script = tk.list({"set", var, key}) + "\n" + tk.list({"destroy", top});
    std::string b = tk.widget("ttk::button", row, {"-text", label, "-style",
                                                   key == "ok" ? "Primary.TButton" : "TButton",
                                                   "-command", script});
    tk.call({"pack", b, "-side", "left", "-padx", "6"});
  }
  _place_dialog(tk, top, root, 0, 0, 140, 120);
  // The grab needs the window on screen; a refusal leaves the dialog usable without it.
  tk.try_call({"tkwait", "visibility", top});
  tk.try_call({"grab", "set", top});
  tk.try_call({"tkwait", "window", top});
  std::string result;
  if (!tk.try_call({"set", var}, &result)) return std::nullopt;
  tk.try_call({"unset", "-nocomplain", var});
  return result;
}

void App::_open_folder(const std::string& path) {
  try {
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    if (ec) return;
    // The opener is started and left to itself: a file manager that takes seconds to come up
    // must not freeze the window meanwhile.
    platform::open_with_desktop(abs.parent_path().string());
  } catch (...) {
    // Nothing is shown when the folder cannot be opened.
  }
}

// --- launch update check ---

void _launch_update_check(tk::Interp& tk, App& app, const std::optional<std::string>& ca_bundle) {
  if (!online::service_configured()) return;  // no service named: nobody is asked
  try {
    std::string ca = ca_bundle ? *ca_bundle : assetpath::find_asset("cacert.pem").value_or("");
    Json info = online::_version_info_from(online::_check_latest_version(ca), APP_VERSION);
    VersionInfo v;
    auto text_of = [&](const char* key) {
      return info.contains(key) && info[key].is_string() ? info[key].get<std::string>() : std::string();
    };
    v.latest_version = text_of("latest_version");
    v.download_url = text_of("download_url");
    v.min_version = text_of("min_version");
    v.update_available = info.value("update_available", false);
    tk.post([&app, v] { app._on_launch_check(v); });
  } catch (...) {
    // No answer, no offer: the check is silent.
  }
}

void App::_on_launch_check(const VersionInfo& res) {
  if (!res.update_available) return;
  _pending_offer = res;
  _offer_when_viewable();
}

void App::_offer_when_viewable() {
  _offer_after.clear();
  if (!_pending_offer) return;
  // The answer can come before the main window is on screen. A question box over a window that
  // is not yet mapped can open beneath it, and its grab then takes every click while nobody
  // sees it: ask only once the window is viewable.
  std::string viewable;
  if (!tk.try_call({"winfo", "viewable", root}, &viewable) || viewable != "1") {
    _offer_after = tk.call({"after", std::to_string(OFFER_RETRY_MS), cmd("_offer_when_viewable")});
    return;
  }
  VersionInfo v = *_pending_offer;
  _pending_offer.reset();
  _offer_update(v.latest_version, v.download_url);
}

void App::_offer_update(const std::string& latest, const std::string& url) {
  if (latest.empty()) return;
  try {
    std::string answer =
        tk.call({"tk_messageBox", "-parent", root, "-type", "yesno", "-icon", "question", "-title",
                 "发现新版本", "-message", online::update_question(latest, APP_VERSION)});
    // The address was tested when the answer came in; it is tested again right before it is
    // handed to the opener, which is the step that matters.
    if (answer == "yes" && !url.empty() && online::_download_url_is_ours(url))
      platform::open_with_desktop(url);
  } catch (...) {
    // A box or browser that fails is ignored.
  }
}

// --- feedback ---

bool App::_is_valid_email(const std::string& email) { return online::_is_valid_email(email); }

bool App::_feedback_post(const std::string& email, const std::string& message,
                         const std::string& version) {
  return online::_feedback_post(email, message, version);
}

bool App::_feedback_mailto(const std::string& email, const std::string& message) {
  // The window tells the user whether the mail client came up, so this one opener is given a
  // moment to report a failure; it is not waited for beyond that.
  return platform::open_with_desktop_checked(online::feedback_mailto_url(email, message),
                                             MAIL_CHECK_MS);
}

online::FeedbackOutcome App::_feedback_deliver(const std::optional<std::string>& email,
                                               const std::optional<std::string>& message,
                                               const std::optional<std::string>& version) {
  // Without a service address the feedback goes by mail only: nothing is sent anywhere else.
  std::function<bool(const std::string&, const std::string&, const std::string&)> post;
  if (online::service_configured()) post = &App::_feedback_post;
  return online::_feedback_deliver(
      email.value_or(""), message.value_or(""), version.value_or(""), post,
      [](const std::string& url) { return platform::open_with_desktop_checked(url, MAIL_CHECK_MS); });
}

std::string _feedback_status_text(const online::FeedbackOutcome& out, std::string* color,
                                  bool mail_only) {
  if (out.status == "invalid_email") {
    *color = ERRC;
    return "邮箱格式不对，请检查一下（也可留空）。";
  }
  if (out.status == "empty") {
    *color = ERRC;
    return "请先写点什么再提交吧。";
  }
  if (out.status == "sent") {
    *color = OKC;
    return "已收到，谢谢你。";
  }
  if (out.mail_opened) {
    *color = MUTED;
    return mail_only ? "已帮你打开邮件客户端，直接发送即可。"
                     : "网络没通，已帮你打开邮件客户端，直接发送即可。";
  }
  // Saying the mail client was opened when it was not would leave the feedback lost.
  *color = ERRC;
  return std::string(mail_only ? "邮件客户端未能打开。" : "网络没通，邮件客户端也未能打开。") +
         "请把反馈发送到 " + online::about_mail() + "，谢谢。";
}

void App::_feedback_dialog() {
  static unsigned long counter = 0;
  const std::string n = std::to_string(++counter);
  tk::Var email(&tk, "::vlm::_fb_email" + n, "");
  tk::Var status(&tk, "::vlm::_fb_status" + n, "");

  // A build without a service address offers the mail route only.
  const bool mail_only = !online::service_configured();
  std::string top = tk.widget("toplevel", root, {"-bg", PAPER});
  tk.call({"wm", "title", top, "意见反馈 · Velmora"});
  tk.call({"wm", "transient", top, root});
  std::string f = tk.widget("frame", top, {"-bg", PAPER, "-padx", "22", "-pady", "18"});
  tk.call({"pack", f, "-fill", "both", "-expand", "1"});
  auto lbl = [&](const tk::Words& opts, const tk::Words& pack) {
    std::string l = tk.widget("label", f, opts);
    tk::Words w{"pack", l, "-fill", "x"};
    w.insert(w.end(), pack.begin(), pack.end());
    tk.call(w);
    return l;
  };
  lbl({"-text", "遇到什么问题，或有什么想让我们改的？写下来，我们看得到。", "-bg", PAPER, "-fg", MUTED,
       "-font", F_SMALL, "-anchor", "w", "-justify", "left", "-wraplength", "420"},
      {});
  lbl({"-text", "邮箱（选填，方便我们回复您）", "-bg", PAPER, "-fg", INK, "-font", F_SMALL, "-anchor", "w"},
      {"-pady", "14 4"});
  std::string entry = tk.widget("entry", f, {"-textvariable", email.name(), "-width", "46", "-font",
                                             F_SMALL, "-relief", "solid", "-bd", "1"});
  tk.call({"pack", entry, "-fill", "x"});
  lbl({"-text", "反馈内容（必填）", "-bg", PAPER, "-fg", INK, "-font", F_SMALL, "-anchor", "w"},
      {"-pady", "14 4"});
  std::string body = tk.widget("text", f, {"-width", "46", "-height", "7", "-font", F_SMALL, "-relief",
                                           "solid", "-bd", "1", "-wrap", "word", "-bg", PAPER, "-fg",
                                           INK});
  tk.call({"pack", body, "-fill", "x"});
  lbl({"-text", "我们只收反馈内容，不读取也不上传您的论文。", "-bg", PAPER, "-fg", MUTED, "-font", F_FOOT,
       "-anchor", "w", "-justify", "left", "-wraplength", "420"},
      {"-pady", "10 0"});
  std::string status_lbl_w =
      lbl({"-textvariable", status.name(), "-bg", PAPER, "-fg", ERRC, "-font", F_FOOT, "-anchor", "w",
           "-justify", "left", "-wraplength", "420"},
          {"-pady", "6 0"});
  std::string row = tk.widget("frame", f, {"-bg", PAPER});
  tk.call({"pack", row, "-fill", "x", "-pady", "14 0"});

  const std::string submit_cmd = "::vlm::_feedback_submit" + n;
  tk::Interp* t = &tk;
  tk.command(submit_cmd, [t, email, status, body, status_lbl_w, top, mail_only](const tk::Words&) {
    status.set("");
    std::string message = t->call({body, "get", "1.0", "end"});
    auto out = App::_feedback_deliver(text::strip(email.get()), text::strip(message),
                                      std::string(APP_VERSION));
    std::string color;
    status.set(_feedback_status_text(out, &color, mail_only));
    t->try_call({status_lbl_w, "configure", "-fg", color});
    if (out.status == "sent") t->call({"after", "1000", t->list({"destroy", top})});
    return std::string();
  });
  std::string submit = tk.widget("button", row, {"-text", mail_only ? "用邮件发送" : "提交反馈", "-bg", ACCENT, "-fg", PAPER,
                                                 "-font", F_SMALL, "-relief", "flat", "-padx", "18",
                                                 "-pady", "6", "-command", submit_cmd});
  tk.call({"pack", submit, "-side", "left"});
  std::string cancel = tk.widget("button", row, {"-text", "取消", "-bg", PAPER, "-fg", MUTED, "-font",
                                                 F_SMALL, "-relief", "flat", "-padx", "14", "-pady",
                                                 "6", "-command", tk.list({"destroy", top})});
  tk.call({"pack", cancel, "-side", "left", "-padx", "10 0"});
  // The window's own command goes with it.
  if (!tk.has_command("::vlm::_feedback_gone"))
    tk.command("::vlm::_feedback_gone", [t](const tk::Words& a) {
      // <Destroy> reaches the toplevel for each of its children too.
      if (a.size() == 3 && a[1] == a[2]) t->delete_command(a[0]);
      return std::string();
    });
  tk.call({"bind", top, "<Destroy>", tk.list({"::vlm::_feedback_gone", submit_cmd, top, "%W"})});
  _place_dialog(tk, top, root, 0, 0, 140, 80);
  tk.try_call({"tkwait", "visibility", top});
  tk.try_call({"grab", "set", top});
}

}  // namespace velmora::gui
