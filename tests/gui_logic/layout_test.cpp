// Sizes and line breaks the windows compute before Tk draws anything: where a window goes on a
// small screen, how large text may draw on a high-dpi display, and where a long path breaks.
#include <gtest/gtest.h>

#include "base/text.h"
#include "gui/look.h"
#include "gui/text_wrap.h"

namespace velmora::gui {
namespace {

TEST(ScreenFit, WindowsAreShrunkAndMovedOntoTheScreen) {
  // Room on a screen of sw x sh: 8 pixels of frame at each side, 32 of title bar, 40 of panel.
  struct Case {
    const char* what;
    int w, h, x, y, sw, sh;
    Placement want;
  } cases[] = {
      {"fits as asked", 620, 620, 90, 30, 1280, 1024, {620, 620, 90, 30}},
      {"the manual form on a laptop", 960, 780, 40, 20, 1366, 768, {960, 696, 40, 0}},
      {"the smallest screen", 960, 780, 40, 20, 1040, 660, {960, 588, 40, 0}},
      {"pushed back from the right edge", 600, 400, 900, 100, 1280, 800, {600, 400, 664, 100}},
      {"pushed back from the bottom", 400, 300, 100, 700, 1280, 800, {400, 300, 100, 428}},
      {"wider than the screen", 1500, 300, 50, 50, 1280, 800, {1264, 300, 0, 50}},
      {"left of the screen", 400, 300, -200, -50, 1280, 800, {400, 300, 0, 0}},
  };
  for (const auto& c : cases) {
    Placement p = _fit_on_screen(c.w, c.h, c.x, c.y, c.sw, c.sh);
    EXPECT_EQ(p.w, c.want.w) << c.what;
    EXPECT_EQ(p.h, c.want.h) << c.what;
    EXPECT_EQ(p.x, c.want.x) << c.what;
    EXPECT_EQ(p.y, c.want.y) << c.what;
    // Whole on screen, frame and panel included.
    EXPECT_LE(p.x + p.w + 16, c.sw) << c.what;
    EXPECT_LE(p.y + p.h + 72, c.sh) << c.what;
  }
}

TEST(FontFit, HighDpiTextDrawsNoLargerThanTheWindowHasRoomFor) {
  struct Case {
    const char* what;
    int base;
    double scale, fit, dpi;
    int want;  // Tk's -size: points, or pixels when negative
  } cases[] = {
      {"96 dpi: points as designed", 12, 1.0, 1.0, 1.0, 12},
      {"96 dpi, a display rounding a hair above", 12, 1.0, 1.0, 1.003, 12},
      {"96 dpi in a larger window", 12, 1.0, 1.3, 1.0, 12},
      {"144 dpi at the minimum size: the 96-dpi pixels", 12, 1.0, 1.0, 1.5, -16},
      {"144 dpi, the small font", 10, 1.0, 1.0, 1.5, -13},
      {"144 dpi in a somewhat larger window", 12, 1.0, 1.25, 1.5, -20},
      {"144 dpi in a window with room for all of it", 12, 1.0, 1.6, 1.5, 12},
      {"120 dpi at the minimum size", 20, 1.0, 1.0, 1.25, -27},
      {"the floor of 9 points holds in pixels too", 10, 0.8, 1.0, 1.5, -12},
      {"a window smaller than the minimum at 96 dpi", 12, 1.0, 0.9, 1.0, -14},
  };
  for (const auto& c : cases) EXPECT_EQ(_font_size(c.base, c.scale, c.fit, c.dpi), c.want) << c.what;
}

TEST(PathWrap, LongPathsBreakAfterASeparator) {
  // One pixel per character keeps the widths readable.
  auto measure = [](const std::string& s) { return static_cast<int>(text::to_u32(s).size()); };
  struct Case {
    const char* what;
    std::string text;
    int width;
    std::string want;
  } cases[] = {
      {"short lines stay", "已保存至：\n/a/b.docx", 40, "已保存至：\n/a/b.docx"},
      {"after the last separator that fits", "/home/stu/thesis/final/x_已修正.docx", 20,
       "/home/stu/thesis/\nfinal/x_已修正.docx"},
      {"several breaks", "/aaaa/bbbb/cccc/dddd/eeee", 11, "/aaaa/bbbb/\ncccc/dddd/\neeee"},
      {"Windows separators", "D:\\论文\\2024\\终稿\\x.docx", 10, "D:\\论文\\\n2024\\终稿\\\nx.docx"},
      {"a prefix before the path stays on its line", "① 修正后论文：/tmp/out/x.docx", 16,
       "① 修正后论文：/tmp/\nout/x.docx"},
      {"a blank breaks too, and is not kept at a line end", "ab cd/ef", 3, "ab\ncd/\nef"},
      {"a name longer than the line stays whole", "/d/averyveryverylongname.docx", 10,
       "/d/\naveryveryverylongname.docx"},
      {"other lines are left alone", "第一行\n/aaaa/bbbb/cccc\n第三行", 11,
       "第一行\n/aaaa/bbbb/\ncccc\n第三行"},
  };
  for (const auto& c : cases) EXPECT_EQ(wrap_at_separators(c.text, c.width, measure), c.want) << c.what;
}

}  // namespace
}  // namespace velmora::gui
