// The about and help windows and their shared layout pieces.
#include "gui/side_windows.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "app/assetpath.h"
#include "app/online.h"
#include "base/text.h"
#include "platform/shell_open.h"

namespace velmora::gui {

namespace {

// Defines a Tcl command once per interpreter; the functions hold no window state of their own,
// so every window built later shares them.
void ensure_command(tk::Interp& tk, const std::string& name, tk::CommandFn fn) {
  if (!tk.has_command(name)) tk.command(name, std::move(fn));
}

// Accepts a string only when the whole of it is a number: "12" gives 12, while "12px" is read for
// two of its four characters and gives nothing. Empty text and out-of-range values make std::stod
// throw, which gives nothing too.
std::optional<double> number(const std::string& s) {
  try {
    std::size_t used = 0;
    double v = std::stod(s, &used);
    if (used != s.size()) return std::nullopt;
    return v;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The layout functions below call this first, so it does not matter which of them runs first. The
// handlers that call back into Tk keep a plain pointer to the interpreter, which must therefore
// outlive them.
void ensure_layout_commands(tk::Interp& tk) {
  tk::Interp* t = &tk;
  ensure_command(tk, "::vlm::_open_site", [](const tk::Words&) {
    platform::open_with_desktop(OFFICIAL_SITE);
    return std::string();
  });
  // Takes the canvas path. Pending geometry work is finished first, so that the bounding box
  // covers the content at its present size. Failures are ignored because a timer started by
  // _scroll_frame can fire after its window was closed.
  ensure_command(tk, "::vlm::_sf_sync", [t](const tk::Words& a) {
    if (a.empty()) return std::string();
    t->try_call({"update", "idletasks"});
    std::string bbox;
    if (t->try_call({a[0], "bbox", "all"}, &bbox)) t->try_call({a[0], "configure", "-scrollregion", bbox});
    return std::string();
  });
  // Takes the canvas, the id of its window item and the canvas width. Giving the item that width
  // makes the inner frame as wide as the view whatever its labels ask for, so rewrapping them does
  // not change the width again. Their height may change, hence the sync afterwards.
  ensure_command(tk, "::vlm::_sf_width", [t](const tk::Words& a) {
    if (a.size() < 3) return std::string();
    t->try_call({a[0], "itemconfigure", a[1], "-width", a[2]});
    t->call({"::vlm::_sf_sync", a[0]});
    return std::string();
  });
  // Takes the canvas, the button number (%b) and the wheel delta (%D). The scroll region is
  // refreshed before scrolling, so that the view stops at the end of the content as it is now.
  ensure_command(tk, "::vlm::_sf_wheel", [t](const tk::Words& a) {
    if (a.size() < 3) return std::string();
    const std::string& cv = a[0];
    std::string bbox;
    if (t->try_call({cv, "bbox", "all"}, &bbox)) t->try_call({cv, "configure", "-scrollregion", bbox});
    int units = 0;
    // X11 traditionally reports the wheel as presses of button 4 (up) and button 5 (down), without
    // a delta; a negative count moves the view towards the top.
    if (a[1] == "4") {
      units = -WHEEL_UNITS;
    } else if (a[1] == "5") {
      units = WHEEL_UNITS;
    } else {
      // Other wheel events carry their amount in the delta; text that is not a number reaches
      // _wheel_steps as an empty optional.
      units = _wheel_steps(number(a[2]));
    }
    if (units != 0) t->try_call({cv, "yview", "scroll", std::to_string(units), "units"});
    return std::string();
  });
  // Takes the label, the container's width, the padding on one side and an extra allowance. With a
  // container of 565, padx 44, extra 0 and label options reading 1, 0 and 1, own is 4 and the wrap
  // length becomes 565 - 88 - 4 = 473.
  ensure_command(tk, "::vlm::_wrap_fit", [t](const tk::Words& a) {
    if (a.size() < 4) return std::string();
    auto w = number(a[1]), padx = number(a[2]), extra = number(a[3]);
    if (!w || !padx || !extra) return std::string();
    // The label's own border and inner space sit around its text: without them the label
    // asks for a pixel or two more than its place, and its last character is cut.
    double own = 0;
    // Each of these lies on both the left and the right of the text, so it counts twice; an option
    // that cannot be read as a number counts as nothing.
    for (const char* option : {"-bd", "-highlightthickness", "-padx"}) {
      std::string v;
      if (t->try_call({a[0], "cget", option}, &v))
        if (auto n = number(v)) own += 2 * *n;
    }
    int width = static_cast<int>(*w - 2 * *padx - *extra - own);
    // A container not yet laid out can report a width of a pixel or so. The label then keeps its
    // earlier wrap length, since Tk takes zero or less as "do not wrap at all".
    if (width > 80) t->try_call({a[0], "configure", "-wraplength", std::to_string(width)});
    return std::string();
  });
}

// Draws a thin horizontal line across `in`. `pady` may be a pair: "0 14" leaves nothing above the
// line and 14 pixels below it.
void rule(tk::Interp& tk, const std::string& in, int padx, const std::string& pady) {
  tk.call({"pack", tk.widget("frame", in, {"-bg", LINE, "-height", "1"}), "-fill", "x", "-padx",
           std::to_string(padx), "-pady", pady});
}

// Asks Tk for one integer property of a window; a failed call or an answer that is not a number
// counts as 0, so placing a window goes on with plain defaults.
int winfo(tk::Interp& tk, const char* what, const std::string& w) {
  std::string v;
  if (!tk.try_call({"winfo", what, w}, &v)) return 0;
  try {
    return std::stoi(v);
  } catch (const std::exception&) {
    return 0;
  }
}

std::string new_toplevel(tk::Interp& tk, const std::string& parent, const std::string& title,
                         int w, int h, int min_w, int min_h) {
  std::string top = tk.widget("toplevel", parent, {"-bg", PAPER});
  tk.call({"wm", "title", top, title});
  tk.call({"wm", "resizable", top, "1", "1"});
  // Text drawn larger than the design needs the window larger by as much (its one-line rows
  // would be cut otherwise).
  const double f = std::max(1.0, _dialog_scale());
  // The minimum grows by the same factor as the size: at 1.25 a design of 565 x 680 becomes 706 x
  // 850, fractions being dropped. A scale below 1 leaves the design size as it is.
  w = static_cast<int>(w * f);
  h = static_cast<int>(h * f);
  min_w = static_cast<int>(min_w * f);
  min_h = static_cast<int>(min_h * f);
  // Centred over its owner, and never larger than the screen or partly off it (a 680 pixel
  // window does not fit a 660 pixel screen).
  int x = winfo(tk, "rootx", parent) + std::max(0, (winfo(tk, "width", parent) - w) / 2);
  // The top edge goes 20 pixels below the owner's. Across, an owner at 100 that is 1000 wide puts
  // a 565 wide window at 100 + 217 = 317; an owner narrower than the window gives both the same
  // left edge.
  int y = winfo(tk, "rooty", parent) + 20;
  Placement p = _place_on_screen(tk, top, w, h, x, y);
  // The minimum is capped at the size actually placed; a larger one would make the window manager
  // grow the window again, past what fits the screen.
  tk.call({"wm", "minsize", top, std::to_string(std::min(min_w, p.w)), std::to_string(std::min(min_h, p.h))});
  return top;
}

}  // namespace

std::string _site_label(tk::Interp& tk, const std::string& parent, const std::string& text,
                        const std::string& bg) {
  ensure_layout_commands(tk);
  std::string lbl = tk.widget("label", parent, {"-text", text, "-bg", bg, "-fg", "#185FA5", "-font",
                                                F_SMALL, "-cursor", "hand2"});
  tk.call({"bind", lbl, "<Button-1>", "::vlm::_open_site"});
  // Building the scripts with tk.list keeps the widget path and the colour as single words when Tk
  // evaluates them later.
  tk.call({"bind", lbl, "<Enter>", tk.list({lbl, "configure", "-fg", "#0c447c"})});
  tk.call({"bind", lbl, "<Leave>", tk.list({lbl, "configure", "-fg", "#185FA5"})});
  return lbl;
}

// The canvas shows the inner frame through a window item. A resized canvas sets the width of that
// item, and a resized inner frame renews the scroll region. `parent` is managed by grid here, so
// nothing may be packed directly into it; content belongs in the returned frame.
std::string _scroll_frame(tk::Interp& tk, const std::string& parent, const std::string& bg) {
  ensure_layout_commands(tk);
  // The increment fixes how many pixels one scroll "unit" is, and the wheel handler counts in
  // these units.
  std::string cv = tk.widget("canvas", parent, {"-bg", bg, "-highlightthickness", "0",
                                                "-yscrollincrement", std::to_string(WHEEL_INCREMENT)});
  std::string sb = tk.widget("ttk::scrollbar", parent, {"-orient", "vertical", "-style",
                                                         "Vertical.TScrollbar", "-command",
                                                         tk.list({cv, "yview"})});
  tk.call({cv, "configure", "-yscrollcommand", tk.list({sb, "set"})});
  std::string inner = tk.widget("frame", cv, {"-bg", bg});
  std::string item = tk.call({cv, "create", "window", "0", "0", "-anchor", "nw", "-window", inner});
  // This replaces any handler already bound to the inner frame's resize, so _auto_wrap, which
  // appends its own, has to come after _scroll_frame.
  tk.call({"bind", inner, "<Configure>", tk.list({"::vlm::_sf_sync", cv})});
  tk.call({"bind", cv, "<Configure>", tk.list({"::vlm::_sf_width", cv, item, "%w"})});
  tk.call({"grid", cv, "-row", "0", "-column", "0", "-sticky", "nsew"});
  tk.call({"grid", sb, "-row", "0", "-column", "1", "-sticky", "ns"});
  tk.call({"grid", "rowconfigure", parent, "0", "-weight", "1"});
  tk.call({"grid", "columnconfigure", parent, "0", "-weight", "1"});
  // Two late refreshes measure the content again once the window has been laid out and its labels
  // have wrapped.
  for (const char* ms : {"150", "500"}) tk.call({"after", ms, tk.list({"::vlm::_sf_sync", cv})});
  // The toplevel's binding tag is on every widget inside it; "break" keeps one notch from
  // scrolling twice.
  std::string wheel = tk.list({"::vlm::_sf_wheel", cv, "%b", "%D"}) + "\nbreak";
  for (const std::string& w : {parent, cv, inner})
    for (const char* ev : {"<MouseWheel>", "<Button-4>", "<Button-5>"}) tk.call({"bind", w, ev, wheel});
  return inner;
}

// Call it once for each label, with the `padx` the label is packed with. The handler stays on the
// container; if the label is gone by then, its calls fail quietly.
void _auto_wrap(tk::Interp& tk, const std::string& lbl, const std::string& container, int padx,
                int extra) {
  ensure_layout_commands(tk);
  // "+" keeps the handlers already bound there (other labels, the scroll-region refresh).
  tk.call({"bind", container, "<Configure>",
           "+" + tk.list({"::vlm::_wrap_fit", lbl, "%w", std::to_string(padx), std::to_string(extra)})});
}

// For example, 450 pixels give 3, and the picture is shown at 150. A width of 375 gives 2.5 and
// rounds to 2, 525 gives 3.5 and rounds to 4, and 60 gives 0, which is raised to 1 because a
// factor must be at least 1.
int _qr_subsample(int width) {
  double f = std::nearbyint(static_cast<double>(width) / 150.0);  // halves to even
  return std::max(1, static_cast<int>(f));
}

std::string show_about(tk::Interp& tk, const std::string& parent) {
  std::string top = new_toplevel(tk, parent, "关于 · Velmora", 565, 680, 520, 560);
  std::string inner = _scroll_frame(tk, top);
  const std::string mail = online::about_mail();

  // Adds one centred line of text below the earlier ones. With `nowrap` the text keeps its own
  // line; otherwise it wraps at 420 until the first resize of the inner frame sets the real width.
  // The 44 given to _auto_wrap must match the padding used in pack.
  auto wlbl = [&](const std::string& text, const char* fg, const char* font, const std::string& pady,
                  bool nowrap) {
    tk::Words opts{"-text", text, "-bg", PAPER, "-fg", fg, "-font", font, "-justify", "center"};
    if (!nowrap) opts.insert(opts.end(), {"-wraplength", "420"});
    std::string l = tk.widget("label", inner, opts);
    if (!nowrap) _auto_wrap(tk, l, inner, 44, 0);
    tk.call({"pack", l, "-padx", "44", "-pady", pady});
    return l;
  };
  tk.call({"pack", tk.widget("label", inner, {"-text", "V e l m o r a", "-bg", PAPER, "-fg", INK,
                                              "-font", F_TITLE}),
           "-padx", "44", "-pady", "24 2"});
  tk.call({"pack",
           tk.widget("label", inner, {"-text", std::string("版本 v") + APP_VERSION, "-bg", PAPER,
                                      "-fg", MUTED, "-font", F_SUBTITLE}),
           "-padx", "44", "-pady", "0 12"});
  rule(tk, inner, 44, "0 14");
  wlbl("以学校模板为准绳，为论文格式把脉。", INK, F_HDR, "0 8", true);
  wlbl("标题层级、字体字号、页边距、行距，参考文献与三线表，逐一对照，改至合乎规范。", BODY, F_BODY,
       "0 14", false);
  rule(tk, inner, 44, "0 14");
  try {
    std::string qr = assetpath::asset_dir() + "/qrcode.png";
    std::error_code ec;
    if (std::filesystem::is_regular_file(qr, ec)) {
      std::string img = tk.call({"image", "create", "photo", "-file", qr});
      int f = _qr_subsample(std::stoi(tk.call({"image", "width", img})));
      std::string shown = img;
      // Tk photos shrink only by copying into another image, keeping every f-th pixel; with a
      // factor of 1 the loaded image is shown directly.
      if (f > 1) {
        shown = tk.call({"image", "create", "photo"});
        tk.call({shown, "copy", img, "-subsample", std::to_string(f), std::to_string(f)});
      }
      tk.call({"pack", tk.widget("label", inner, {"-image", shown, "-bg", PAPER}), "-pady", "0 8"});
    }
  } catch (const std::exception&) {
    // An unreadable picture is left out; the window goes on without it.
  }
  wlbl(std::string("微信公众号：【") + WECHAT_NAME + "】（ID：" + WECHAT_ID + "）", BODY, F_BODY, "0 2",
       true);
  wlbl("联系邮箱：" + mail, BODY, F_BODY, "0 6", true);
  wlbl("使用中若有疑问，欢迎关注公众号留言，或致信 " + mail + "，我们看到即复。", MUTED, F_SMALL,
       "0 14", false);
  tk.call({"pack", _site_label(tk, inner, std::string("访问官网 ") + OFFICIAL_SITE), "-padx", "44",
           "-pady", "0 6"});
  rule(tk, inner, 44, "0 14");
  wlbl("关于本软件", ACCENT, F_HDR, "0 8", false);
  wlbl("论文安全 · 所有修正均在本机完成，论文不联网、不上传、不被收集。", BODY, F_SMALL, "0 4", false);
  wlbl("模板驱动 · 格式要求取自学校模板，批注说明为先，样式定义次之。", BODY, F_SMALL, "0 12", false);
  if (_IS_WINDOWS)
    wlbl("未签名程序 · 首次打开时 Windows 可能弹出 SmartScreen 拦截，点击「详细信息」→「仍要运行」即可。",
         MUTED, F_SMALL, "0 12", false);
  return top;
}

std::string show_help(tk::Interp& tk, const std::string& parent) {
  std::string top = new_toplevel(tk, parent, "使用帮助 · Velmora", 805, 680, 680, 560);
  std::string inner = _scroll_frame(tk, top);
  // The item titles keep a size of their own, but like all text no larger than the display's
  // text may draw in the window it came from.
  const std::string item_font =
      tk.list({"KaiTi", std::to_string(_font_size(12, 1.0, FONT_PX, DPI_FACTOR)), "bold"});

  // Returns a left-aligned label that is not yet packed. Callers must pack it with a padx of 40,
  // the value the wrapping reckons with; 660 holds only until the first resize.
  auto albl = [&](const std::string& text, const char* fg, const std::string& font) {
    std::string l = tk.widget("label", inner, {"-text", text, "-bg", PAPER, "-fg", fg, "-font", font,
                                               "-justify", "left", "-anchor", "w", "-wraplength",
                                               "660"});
    _auto_wrap(tk, l, inner, 40, 0);
    return l;
  };
  auto section = [&](const std::string& title) {
    tk.call({"pack", tk.widget("label", inner, {"-text", title, "-bg", PAPER, "-fg", ACCENT, "-font",
                                                F_HDR, "-anchor", "w"}),
             "-fill", "x", "-padx", "40", "-pady", "14 4"});
    rule(tk, inner, 40, "0 4");
  };
  // The uneven padding ties each body to its title: 1 pixel below the title, but 8 above it to set
  // it off from the previous item.
  auto item = [&](const std::string& title, const std::string& body) {
    tk.call({"pack", albl(title, INK, item_font), "-fill", "x", "-padx", "40", "-pady", "8 1"});
    tk.call({"pack", albl(body, BODY, F_SUBTITLE), "-fill", "x", "-padx", "40", "-pady", "0 4"});
  };

  tk.call({"pack", tk.widget("label", inner, {"-text", "使 用 帮 助", "-bg", PAPER, "-fg", INK,
                                              "-font", F_TITLE}),
           "-padx", "40", "-pady", "22 4"});
  tk.call({"pack",
           tk.widget("label", inner, {"-text", "将学校模板告知软件，导入论文后依向导循序而行，格式自可妥帖。",
                                      "-bg", PAPER, "-fg", BODY, "-font", F_BODY, "-justify",
                                      "center"}),
           "-padx", "40", "-pady", "0 12"});
  rule(tk, inner, 40, "0 8");

  section("一、怎么用");
  item("1. 导入论文", "在主界面「文件选择」中，先选择论文文件（.docx / .doc）。导入后软件进入向导模式，引领你完成后续各步。");
  item("2. 导入学校模板",
       "仍在「文件选择」处，选择学校下发的格式要求文件（Word 模板或格式规范文档均可）。模板若带批注更佳：批注常写明具体要求，"
       "如「一级标题用黑体小二、居中」；软件以批注说明为先，故带批注者修正最贴近学校要求。");
  item("3. 生成模板画像", "软件读取模板中的格式要求，生成「模板画像」——字体、字号、行距、页边距、标题层级等要素。");
  item("4. 逐步确认", "软件分步呈现各项设定（标题层级、字体字号、页边距、缩进、行距、参考文献、三线表），逐一过目、确认即可。");
  item("5. 生成报告", "确认完毕后，软件依模板修正论文，并生成报告，注明改动之处与未能确定之处。");

  section("二、常见问题");
  // Not const, since a Windows build appends one more question below. The numbers come from the
  // position in the list, so they run from Q1 without gaps either way.
  std::vector<std::pair<std::string, std::string>> faq = {
      {"什么是「模板驱动」？没有模板可用吗？",
       "可用。未上传模板时，软件以通用规范（通用毕业论文格式）兜底；各校要求不一，上传本校模板，修正方更贴合。"},
      {"什么样的模板最好？一定要带批注吗？",
       "非必带，但带批注的学校官方模板效果最佳。软件定格式时，批注说明优先于样式定义：批注有明确要求则遵批注，"
       "无批注则读样式定义，样式亦无则以通用规范兜底。"},
      {"论文安全吗？会上传吗？", "请放心。所有修正均在本机完成，论文不联网、不上传任何服务器，亦不收集论文内容。"},
      {"学校模板特殊，或修正结果不尽如人意？",
       std::string("欢迎关注公众号【") + WECHAT_NAME + "】留言，告知贵校情况，我们协助处理。"},
  };
  if (_IS_WINDOWS)
    faq.push_back({"打开软件时 Windows 弹出“已保护你的电脑 / 已拦截”提示？",
                   "本软件为未签名程序，Windows SmartScreen 会拦截提示，属正常现象，不代表软件有害。\n"
                   "处理方式：在拦截框点击【详细信息】→ 再点击【仍要运行】即可正常打开。"});
  for (std::size_t i = 0; i < faq.size(); ++i)
    item("Q" + std::to_string(i + 1) + " · " + faq[i].first, faq[i].second);

  section("三、联系我们");
  tk.call({"pack",
           albl(std::string("使用疑问、模板咨询，均可通过以下方式联系：\n· 微信公众号：【") + WECHAT_NAME +
                    "】（ID：" + WECHAT_ID + "），关注后留言\n· 联系邮箱：" + online::about_mail(),
                BODY, F_SUBTITLE),
           "-fill", "x", "-padx", "40", "-pady", "8 0"});
  tk.call({"pack", _site_label(tk, inner, std::string("访问官网 ") + OFFICIAL_SITE), "-padx", "40",
           "-pady", "8 0"});
  // An empty label that leaves some space below the last link when the page is scrolled to its
  // end.
  tk.call({"pack", tk.widget("label", inner, {"-bg", PAPER}), "-pady", "0 18"});
  return top;
}

}  // namespace velmora::gui
