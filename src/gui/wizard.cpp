// The steps card of the right column and the one redraw of the wizard from its state.
#include <algorithm>

#include "base/text.h"
#include "gui/app.h"
#include "gui/look.h"

namespace velmora::gui {

namespace {

// Code points counted as two columns: Hangul, kana, CJK ideographs and fullwidth forms. The range
// ending at 0xFF60 stops short of the halfwidth forms, which count as one.
bool is_wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE6F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Colours of one step state: `fg` for the number or mark in the circle, `ring` for the circle's
// border, `connector` for the line down to the next step.
struct Look {
  const char* fg;
  const char* ring;
  const char* title;
  const char* connector;
};
// Only a done step colours its connector, so the coloured line reaches down to the first step that
// isn't done.
constexpr Look DONE{OKC, OKC, INK, OKC};
constexpr Look FAILED{ERRC, ERRC, INK, "#e3dccb"};
constexpr Look CURRENT{ACCENT, ACCENT, INK, "#e3dccb"};
constexpr Look PENDING{"#8b8378", "#c9c1ae", MUTED, "#e3dccb"};

}  // namespace

int _btn_display_width(std::string_view text, int pad) {
  // A themed button counts its width in average Latin characters while a CJK character is
  // drawn about twice as wide: counting characters would cut "上一步" to two of its three.
  int sum = 0;
  // "② 开始检查" gives 1 + 1 + 4 × 2 = 10 before padding, because the circled digit lies below 0x2E80
  // and counts as one.
  for (char32_t c : text::to_u32(text)) sum += is_wide(c) ? 2 : 1;
  // The floor of 6 keeps short labels from making tiny buttons: with a `pad` of 0, "完成" sums to 4
  // and is raised to 6.
  return std::max(6, sum + pad);
}

// Fills the card from top to bottom in pack order, so moving a block here moves it on screen.
// Paths that later redraws need go into members; the others stay local.
void App::_build_right(const std::string& parent) {
  auto label = [&](const std::string& in, const tk::Words& opts) {
    return tk.widget("label", in, opts);
  };
  std::string card = tk.widget("frame", parent,
                               {"-bg", PANEL, "-highlightthickness", "1", "-highlightbackground",
                                LINE, "-highlightcolor", LINE});
  tk.call({"pack", card, "-fill", "both", "-expand", "1"});

  std::string header = tk.widget("frame", card, {"-bg", PANEL});
  tk.call({"pack", header, "-fill", "x", "-padx", "14", "-pady", "12 4"});
  tk.call({"pack", tk.widget("frame", header, {"-bg", ACCENT, "-width", "4", "-height", "15"}),
           "-side", "left", "-padx", "0 7"});
  tk.call({"pack", label(header, {"-text", "处理步骤", "-bg", PANEL, "-fg", INK, "-font", F_CARD_HDR}),
           "-side", "left"});
  // This text is only a first value; _refresh_wizard writes the real step and count before this
  // build returns.
  _step_counter = label(header, {"-text", "1 / 3", "-bg", PANEL, "-fg", MUTED, "-font", F_FOOT});
  tk.call({"pack", _step_counter, "-side", "right"});

  _build_timeline(card);

  progress = tk.widget("ttk::progressbar", card, {"-mode", "indeterminate"});
  tk.call({"pack", progress, "-fill", "x", "-padx", "14", "-pady", "4 2"});
  // The bar exists but takes no room until it is packed again. Forgetting it also drops its pack
  // options and its place in the order, so whoever shows it must give both anew, or it lands after
  // everything else in the card.
  tk.call({"pack", "forget", progress});

  std::string status_row = tk.widget("frame", card, {"-bg", PANEL});
  tk.call({"pack", status_row, "-fill", "x"});
  status_dot = label(status_row, {"-text", "●", "-bg", PANEL, "-fg", MUTED, "-font", F_BODY});
  tk.call({"pack", status_dot, "-side", "left", "-padx", "14 6", "-pady", "8 4"});
  // Bound to the variable, so setting `status_var` changes the text without a redraw. The variable
  // needs its name before this runs.
  status_lbl = label(status_row, {"-textvariable", status_var.name(), "-bg", PANEL, "-fg", INK,
                                  "-font", F_STAT});
  tk.call({"pack", status_lbl, "-side", "left", "-fill", "x", "-expand", "1", "-pady", "8 4"});

  std::string buttons = tk.widget("frame", card, {"-bg", PANEL});
  tk.call({"pack", buttons, "-fill", "x", "-padx", "14", "-pady", "10 14"});
  _prev_btn = tk.widget("ttk::button", buttons,
                        {"-text", "上一步", "-style", "TButton", "-command", cmd("_go_prev")});
  tk.call({"pack", _prev_btn, "-side", "left"});
  _next_btn = tk.widget("ttk::button", buttons,
                        {"-text", "下一步", "-style", "Primary.TButton", "-command", cmd("_run_step")});
  tk.call({"pack", _next_btn, "-side", "right"});

  tk.call({"pack", label(card, {"-text", "贰 · 处理", "-bg", PANEL, "-fg", "#b8b0a0", "-font", F_FOOT}),
           "-side", "bottom", "-pady", "0 8"});

  // Must come last: it configures the counter, the timeline and both buttons, and gives the
  // buttons their width, state and current label.
  _refresh_wizard();
}

// Builds one row per entry of `step_defs`: circle and connector on the left, title and description
// on the right. `step_desc` needs an entry for every step, as it is read by the same index.
void App::_build_timeline(const std::string& parent) {
  std::string timeline = tk.widget("frame", parent, {"-bg", PANEL});
  tk.call({"pack", timeline, "-fill", "x", "-padx", "14", "-pady", "4 2"});
  // Emptied so that a repeated build starts again at index 0 instead of appending behind the old
  // paths.
  _step_circle.clear();
  _step_title.clear();
  _step_line.clear();
  for (std::size_t i = 0; i < step_defs.size(); ++i) {
    std::string row = tk.widget("frame", timeline, {"-bg", PANEL});
    tk.call({"pack", row, "-fill", "x", "-pady", "2"});
    std::string marker = tk.widget("frame", row, {"-bg", PANEL});
    tk.call({"pack", marker, "-side", "left", "-padx", "0 10"});
    std::string texts = tk.widget("frame", row, {"-bg", PANEL});
    tk.call({"pack", texts, "-side", "left", "-fill", "x", "-expand", "1"});

    std::string circle = tk.widget(
        "label", marker,
        {"-text", std::to_string(i + 1), "-bg", "#ffffff", "-fg", "#8b8378", "-font", F_STAT,
         "-width", "2", "-height", "1", "-relief", "flat", "-highlightthickness", "1",
         "-highlightbackground", "#c9c1ae", "-highlightcolor", "#c9c1ae"});
    tk.call({"pack", circle});
    std::string line;
    // The last step has nothing below it to connect to: with three steps, rows 0 and 1 get a line
    // and row 2 keeps an empty path.
    if (i + 1 < step_defs.size()) {
      line = tk.widget("frame", marker, {"-width", "2", "-height", "22", "-bg", "#e3dccb"});
      tk.call({"pack", line});
    }
    std::string title = tk.widget("label", texts,
                                  {"-text", step_defs[i].second, "-bg", PANEL, "-fg", MUTED,
                                   "-font", F_SUBTITLE, "-anchor", "w"});
    tk.call({"pack", title, "-fill", "x"});
    tk.call({"pack",
             tk.widget("label", texts, {"-text", step_desc[i], "-bg", PANEL, "-fg", MUTED,
                                        "-font", F_SMALL, "-anchor", "w"}),
             "-fill", "x"});
    _step_circle.push_back(circle);
    // Pushed even when empty, so that one index means the same step in all three vectors.
    _step_line.push_back(line);
    _step_title.push_back(title);
  }
}

// Sets text and width together, so a button that changes its label never keeps the width of the
// old one. `options` go into the same configure call, after these two.
void App::_set_btn_text(const std::string& btn, const std::string& text, const tk::Words& options) {
  tk::Words words{btn, "configure", "-text", text, "-width", std::to_string(_btn_display_width(text))};
  words.insert(words.end(), options.begin(), options.end());
  tk.call(words);
}

// Redraws timeline, counter and buttons from the current state and changes none of that state, so
// it can be repeated freely. Code that changes the step, phase or error flag has to call it for
// the change to show.
void App::_refresh_wizard() {
  const int n = static_cast<int>(step_defs.size());
  const int last = n - 1;
  // Read once, so both buttons are drawn from the same value even if it changes during the redraw.
  const bool is_running = running.load();

  for (int i = 0; i < n; ++i) {
    // The last step counts as done once its phase is "fixed" or "saved", while `step_index` still
    // points at it. With three steps and index 1, step 0 is done, step 1 current or failed, and
    // step 2 pending.
    bool done = i < step_index || (i == last && (_fix_phase == "fixed" || _fix_phase == "saved"));
    // Tested in this order, so a done step never shows as failed.
    bool failed = !done && i == step_index && _errored;
    const Look& look = done ? DONE : failed ? FAILED : i == step_index ? CURRENT : PENDING;
    std::string text = done ? "✔" : failed ? "✕" : std::to_string(i + 1);
    tk.call({_step_circle[i], "configure", "-text", text, "-bg", "#ffffff", "-fg", look.fg,
             "-highlightbackground", look.ring, "-highlightcolor", look.ring});
    tk.call({_step_title[i], "configure", "-fg", look.title});
    if (!_step_line[i].empty()) tk.call({_step_line[i], "configure", "-bg", look.connector});
  }
  // After the last step the index equals `n`, so it is capped: with three steps, index 3 shows "3
  // / 3" and not "4 / 3".
  tk.call({_step_counter, "configure", "-text",
           std::to_string(std::min(step_index + 1, n)) + " / " + std::to_string(n)});

  // A command that is not built yet leaves its button disabled whatever the state says.
  auto state = [&](bool enabled, const std::string& command) {
    return enabled && _has(command) ? "normal" : "disabled";
  };
  auto set = [&](const std::string& btn, const std::string& text, const std::string& command,
                 bool enabled) {
    // Label, command and state change in one call, so a button never shows one action while
    // running another.
    _set_btn_text(btn, text, {"-command", command, "-state", state(enabled, command)});
  };

  // Past the last step the only way on is to start over, whether or not something is running.
  if (step_index > last) {
    set(_next_btn, "再处理一篇", cmd("_reset_wizard"), true);
    set(_prev_btn, "上一步", cmd("_go_prev"), false);
    return;
  }
  if (step_index == last) {
    // The last step uses its button for two actions in turn, correcting and then saving, chosen by
    // the phase; any phase but "idle" and "fixed" is drawn as finished.
    if (_fix_phase == "idle") {
      set(_next_btn, "一键修正", cmd("_run_step"), !is_running);
      set(_prev_btn, "上一步", cmd("_go_prev"), !is_running);
    } else if (_fix_phase == "fixed") {
      set(_next_btn, "保存修正后论文", cmd("_export_fix"), !is_running);
      set(_prev_btn, "上一步", cmd("_go_prev"), true);
    } else {
      // No command is given, so the button keeps its earlier one; the disabled state is what stops
      // it from running.
      _set_btn_text(_next_btn, "完成", {"-state", "disabled"});
      set(_prev_btn, "再处理一篇", cmd("_reset_wizard"), true);
    }
    return;
  }
  std::string label;
  // The first step's label tells what pressing the button will use: the manual format, filled in
  // or not, or else the template, with the general rules when its path is blank.
  if (step_index == 0) {
    if (input_mode.get() == "manual")
      label = _manual_filled ? "① 使用手动格式" : "① 填写格式要求";
    else
      label = text::is_blank(template_path.get()) ? "① 按通用规范继续" : "① 提取模板要求";
  } else {
    // Reached for every step between the first and the last.
    label = "② 开始检查";
  }
  set(_next_btn, label, cmd("_run_step"), !is_running);
  set(_prev_btn, "上一步", cmd("_go_prev"), !is_running && step_index != 0);
}

}  // namespace velmora::gui
