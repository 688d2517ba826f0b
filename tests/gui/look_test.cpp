// Palette, named fonts, scaling, widget styles and the sizing helpers of dialogs and panes.
#include <gtest/gtest.h>

#include "gui/look.h"
#include "gui/tk.h"
#include "gui_test_util.h"

namespace velmora::gui {
namespace {

using testing::interp;

// Checks the shared look of the program in two ways. The pure helpers for font family, size,
// dialog geometry and wheel steps are compared with tables of inputs and results, while named
// fonts and ttk styles are read back from the live interpreter. That interpreter and `CUR_SCALE`
// are shared by the whole process, so a test that changes the scale must put it back before it
// ends.
TEST(FontFamily, ReplacementByOperatingSystem) {
  const std::set<std::string> linux_fonts{"Noto Sans CJK SC", "Noto Serif CJK SC", "DejaVu Sans"};
  const std::set<std::string> mac_fonts{"STKaiti", "PingFang SC"};
  struct Case {
    const char* asked;
    const char* os;
    std::set<std::string> installed;
    const char* want;
  } cases[] = {
      {"KaiTi", "Linux", linux_fonts, "Noto Serif CJK SC"},
      {"Microsoft YaHei", "Linux", linux_fonts, "Noto Sans CJK SC"},
      {"KaiTi", "Darwin", mac_fonts, "STKaiti"},
      {"Microsoft YaHei", "Darwin", mac_fonts, "PingFang SC"},
      {"KaiTi", "Darwin", {}, "KaiTi"},                  // neither installed: asked unchanged
      {"KaiTi", "Windows", linux_fonts, "KaiTi"},        // Windows never replaces
      {"KaiTi", "Linux", {"KaiTi", "Noto Serif CJK SC"}, "KaiTi"},  // installed wins
  };
  // The installed families are passed in, so the result does not depend on the fonts or the system
  // of the machine running the test.
  for (const auto& c : cases)
    EXPECT_EQ(_pick_family(c.asked, c.os, c.installed), c.want) << c.asked << " on " << c.os;
}

TEST(FontScale, SizesRoundHalfToEvenWithFloorNine) {
  // 10 * 0.8 = 8 is lifted to 9 by the floor, while 11 * 0.8 = 8.8 reaches 9 by plain rounding.
  EXPECT_EQ(_scaled_size(10, 0.8), 9);   // 8 is below the floor
  EXPECT_EQ(_scaled_size(11, 0.8), 9);
  EXPECT_EQ(_scaled_size(12, 0.8), 10);
  EXPECT_EQ(_scaled_size(20, 0.8), 16);
  // 0.875 is exact in binary, so these are true ties: 10.5 goes down to the even 10 and 17.5 up to
  // the even 18.
  EXPECT_EQ(_scaled_size(12, 0.875), 10);  // 10.5
  EXPECT_EQ(_scaled_size(20, 0.875), 18);  // 17.5
  EXPECT_EQ(_scaled_size(20, 1.0), 20);
}

TEST(NamedFonts, CreatedWithCjkFamiliesAndRescaledInPlace) {
  tk::Interp& tk = interp();
  ASSERT_EQ(FONTS.size(), FONT_BASE.size());
  std::set<std::string> families;
  for (auto& f : tk.split_list(tk.call({"font", "families"}))) families.insert(f);
  // A family can be checked only where the replacement is installed and the wanted font is not; on
  // other machines the check is passed over.
  if (families.count("Noto Sans CJK SC") && !families.count("Microsoft YaHei")) {
    EXPECT_EQ(tk.call({"font", "actual", F_BODY, "-family"}), "Noto Sans CJK SC");
  }
  if (families.count("Noto Serif CJK SC") && !families.count("KaiTi")) {
    EXPECT_EQ(tk.call({"font", "actual", F_TITLE, "-family"}), "Noto Serif CJK SC");
  }
  EXPECT_EQ(tk.call({"font", "configure", F_TITLE, "-weight"}), "bold");
  EXPECT_EQ(tk.call({"font", "configure", F_SUB, "-weight"}), "normal");

  // A label keeps following its named font.
  std::string lbl = tk.widget("label", ".", {"-text", "论文", "-font", F_TITLE});
  // 0.5 is below the permitted range and is raised to 0.8, which gives the sizes checked next.
  _apply_scale(tk, 0.5);
  EXPECT_DOUBLE_EQ(CUR_SCALE, 0.8);
  EXPECT_EQ(tk.call({"font", "configure", F_FOOT, "-size"}), "9");
  EXPECT_EQ(tk.call({"font", "configure", F_SUBTITLE, "-size"}), "9");
  EXPECT_EQ(tk.call({"font", "configure", F_BODY, "-size"}), "10");
  EXPECT_EQ(tk.call({"font", "configure", F_TITLE, "-size"}), "16");
  // The label still holds the font's name, not a copy of its values, so resizing the named font is
  // enough to change the label.
  EXPECT_EQ(tk.call({lbl, "cget", "-font"}), F_TITLE);
  // 1.3 is cut to 1.0. This also puts the shared fonts back to their base sizes for later tests.
  _apply_scale(tk, 1.3);
  EXPECT_DOUBLE_EQ(CUR_SCALE, 1.0);
  for (const auto& spec : FONT_BASE)
    EXPECT_EQ(tk.call({"font", "configure", spec.name, "-size"}), std::to_string(spec.size));
  tk.call({"destroy", lbl});
}

TEST(WidgetStyles, ClamThemeWithTheProgramsButtons) {
  tk::Interp& tk = interp();
  EXPECT_EQ(tk.call({"ttk::style", "theme", "use"}), "clam");
  struct Case {
    const char* style;
    const char* option;
    const char* want;
  } cases[] = {
      {"TButton", "-font", "F_BODY"},          {"TButton", "-background", "#eae3d3"},
      {"Primary.TButton", "-font", "F_BTN"},   {"Primary.TButton", "-background", "#9e4233"},
      {"Primary.TButton", "-foreground", "white"},
      {"Ghost.TButton", "-font", "F_SMALL"},   {"Ghost.TButton", "-foreground", "#46586f"},
      {"Action.TButton", "-padding", "12 10"}, {"Vertical.TScrollbar", "-troughcolor", "#f6f2ea"},
      {"Vertical.TScrollbar", "-arrowcolor", "#46586f"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tk.call({"ttk::style", "lookup", c.style, c.option}), c.want) << c.style << c.option;
  // State maps.
  EXPECT_EQ(tk.call({"ttk::style", "lookup", "Primary.TButton", "-background", "disabled"}),
            "#c8a79f");
  // The extra argument is a widget state, so the lookup consults the style's state map before its
  // plain value.
  EXPECT_EQ(tk.call({"ttk::style", "lookup", "Primary.TButton", "-foreground", "disabled"}),
            "#f5e9e6");
  EXPECT_EQ(tk.call({"ttk::style", "lookup", "TButton", "-background", "active"}), "#ded6c2");
  EXPECT_EQ(tk.call({"ttk::style", "lookup", "Vertical.TScrollbar", "-background", "pressed"}),
            "#46586f");
  // Registering again changes nothing.
  _register_app_styles(tk);
  EXPECT_EQ(tk.call({"ttk::style", "lookup", "Ghost.TButton", "-background", "active"}), "#efe9db");
}

TEST(DialogGeometry, FollowsScaleWithFloor) {
  // The global is written directly here, so no font is resized, but later dialogs would still use
  // the value if it were not restored.
  double saved = CUR_SCALE;
  CUR_SCALE = 1.0;
  EXPECT_EQ(_geo(600, 500), "600x500");
  EXPECT_EQ(_geo(300, 200), "420x380");
  CUR_SCALE = 0.8;
  EXPECT_EQ(_geo(600, 500), "480x400");
  // 500x400 becomes 400x320 at 0.8, and each side is then lifted to the floor of 420x380, which is
  // not scaled itself.
  EXPECT_EQ(_geo(500, 400), "420x380");
  EXPECT_EQ(_geo(601.9, 500), "481x400");  // fractions cut off
  CUR_SCALE = saved;
}

TEST(WheelSteps, DeltasAndEvents) {
  struct Case {
    std::optional<double> delta;
    int want;
  } cases[] = {{std::nullopt, 0}, {0, 0},     {120, -2},  {-120, 2},  {40, -2},   {-100, 2},
               {-240, 4},         {-180, 4},  {300, -4},  {-420, 8},  {0.5, 0}};
  // A notch of 120 is two steps against the sign. Notches round half to even, so 300 (2.5) gives
  // -4 and -420 (3.5) gives 8, while a small 40 still counts as one notch.
  for (const auto& c : cases)
    EXPECT_EQ(_wheel_steps(c.delta), c.want) << (c.delta ? *c.delta : -9999);
  // X11 reports the wheel as button 4 (up) and button 5 (down), without a delta.
  EXPECT_EQ(_wheel_steps_event({4, 0}), -2);
  EXPECT_EQ(_wheel_steps_event({5, 120}), 2);  // the button decides, not the delta
  EXPECT_EQ(_wheel_steps_event({std::nullopt, -120}), 2);
  EXPECT_EQ(_wheel_steps_event({}), 0);
}

}  // namespace
}  // namespace velmora::gui
