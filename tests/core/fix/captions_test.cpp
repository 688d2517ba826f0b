/*
 * Checks which paragraphs around tables and pictures are taken for captions or notes, and of which
 * kind. _caption_targets maps paragraphs of a document to their kind, and the helper marked turns
 * that map into readable strings so that whole documents can be compared at once. The text
 * predicates and the classifier for lines that follow a title or object are then tested on bare
 * strings.
 */
#include "core/fix/captions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fix/para_access.h"
#include "fix_test_util.h"

namespace velmora::headings_fix {
namespace {

using testing::DOC;
using testing::para;
using testing::picture;
using testing::table;

// "text=kind" for every marked paragraph, in document order.
std::vector<std::string> marked(const xml::Element& root) {
  // The map is keyed by paragraph pointer and need not follow document order, so the tree is
  // walked instead. The walk enters table cells too, so a caption wrongly marked inside a cell
  // would show up.
  CapTargets t = _caption_targets(root);
  std::vector<std::string> out;
  for (const xml::Element* p : root.descendants(docxutils::w("p"))) {
    auto it = t.find(p);
    if (it != t.end()) out.push_back(_text_of(p) + "=" + it->second.kind);
  }
  return out;
}

using V = std::vector<std::string>;

TEST(CaptionTargetsTest, TablesAndFigures) {
  struct Case {
    std::string name, body;
    V want;
  };
  // A table's title stands above it and a picture's below. Below a table, an English title or a
  // note may follow, but a Chinese title there is not taken as belonging to that table; it counts
  // only if another table comes after it, as 表2 does in "the later table decides".
  const std::vector<Case> cases = {
      {"title above, English title and note below",
       para("表3-1 样本") + table() + para("Table 3-1 Samples") + para("正文"),
       {"表3-1 样本=table_caption", "Table 3-1 Samples=table_caption"}},
      {"note after a table", para("续表 3-1") + table() + para("资料来源：统计年鉴"),
       {"续表 3-1=table_caption", "资料来源：统计年鉴=table_note"}},
      {"Chinese title below a table is not marked", table() + para("表1 结果"), {}},
      {"a mention is no title", para("如表3-1所示") + table(), {}},
      {"Table3 without a blank is no title", para("Table3 x") + table(), {}},
      {"title in brackets, any case", para("数据 (TABLE 2)") + table(), {"数据 (TABLE 2)=table_caption"}},
      {"empty paragraphs passed over", para("表1 a") + para("") + table() + para("") +
                                             para("注：单位为元"),
       {"表1 a=table_caption", "注：单位为元=table_note"}},
      {"note keyword inside a sentence", table() + para("本表（注：单位万元）仅列出"),
       {"本表（注：单位万元）仅列出=table_note"}},
      {"note keywords keep their case", table() + para("SOURCE: x"), {}},
      {"figure title below, note after it",
       picture() + para("图2-1 流程") + para("Figure 2-1 Flow") ,
       {"图2-1 流程=figure_caption", "Figure 2-1 Flow=figure_caption"}},
      {"figure note", picture() + para("fig.3 x") + para("来源：作者"),
       {"fig.3 x=figure_caption", "来源：作者=figure_note"}},
      {"figure title above its picture is not marked", para("图1 上方") + picture(), {}},
      {"no title: no note either", picture() + para("正文") + para("注：x"), {}},
      {"sub-figures share the caption", picture() + picture() + para("图1 两幅"),
       {"图1 两幅=figure_caption"}},
      {"two tables, one title", para("表1 两表") + table() + table() + para("Table 1"),
       {"表1 两表=table_caption", "Table 1=table_caption"}},
      {"the later table decides", table() + para("表2 第二个") + table(),
       {"表2 第二个=table_caption"}},
      {"captions in a cell are never marked",
       "<w:tbl><w:tr><w:tc>" + para("表1 内") + "</w:tc></w:tr></w:tbl>" + table(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The parsed tree is a temporary that lives until the end of this statement. marked returns
    // copied strings, so nothing points into the tree afterwards.
    EXPECT_EQ(marked(*DOC(c.body)), c.want);
  }
  docxutils::reg_ns();
  // A document element without a w:body must give an empty map.
  EXPECT_TRUE(_caption_targets(*xml::parse("<w:document " + testing::W_DECL + "/>")).empty());
}

TEST(CaptionTargetsTest, TextTests) {
  EXPECT_TRUE(_is_table_caption_text("  表 1  "));
  EXPECT_TRUE(_is_table_caption_text("Tab.2 x"));
  // An empty text is no caption, and 见图4 below fails because the keyword does not open the text.
  EXPECT_FALSE(_is_table_caption_text(""));
  EXPECT_TRUE(_is_figure_caption_text("Fig 4"));
  EXPECT_FALSE(_is_figure_caption_text("见图4"));
  // The second argument tells whether the line follows a table (true) or a figure (false). So a
  // continued-table title counts after a table but not after a figure, and the same "Note:" takes
  // its category from the side it is on.
  EXPECT_FALSE(_classify_after_caption("  ", true));
  EXPECT_EQ(_classify_after_caption("续 表1", true)->kind, "table_caption");
  EXPECT_FALSE(_classify_after_caption("续表1", false));
  EXPECT_EQ(_classify_after_caption("Note: x", false)->cat, "figure_note");
}

}  // namespace
}  // namespace velmora::headings_fix
