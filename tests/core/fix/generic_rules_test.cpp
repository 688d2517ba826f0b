// The general rules (a fix without a school's profile) bring a paper to one look without
// breaking the look it already keeps.
#include <gtest/gtest.h>

#include <string>

#include "core/docx/package.h"
#include "core/docx/paragraphs.h"
#include "core/fix/headings_fix.h"
#include "test_util.h"
#include "xml/parse.h"

namespace velmora::headings_fix {
namespace {

namespace tu = velmora::testing;
using docxutils::w;

// The w:spacing line and rule the paragraph sets itself, or its style's.
std::string line_of(const xml::Element& p, const std::string& style_line) {
  const xml::Element* ppr = p.find(w("pPr"));
  const xml::Element* sp = ppr ? ppr->find(w("spacing")) : nullptr;
  if (sp && sp->get(w("line"))) return sp->get_or(w("line")) + "/" + sp->get_or(w("lineRule"), "auto");
  return style_line;
}

TEST(GenericRules, ABodyThatSharesOneLineSpacingKeepsIt) {
  const std::string styles =
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"L20\"><w:name w:val=\"行距20磅\"/>"
      "<w:pPr><w:spacing w:line=\"400\" w:lineRule=\"exact\"/></w:pPr></w:style>";
  struct Case {
    const char* name;
    std::string body;
    std::string want;  // the line every body paragraph shows after the fix
  };
  std::string shared = tu::para("第一章 绪论");
  for (int i = 0; i < 5; ++i) shared += tu::para("这一段是论文的正文，说明研究的背景与意义。", "L20");
  std::string mixed = tu::para("第一章 绪论");
  for (int i = 0; i < 2; ++i) mixed += tu::para("这一段是论文的正文，说明研究的背景与意义。", "L20");
  for (int i = 0; i < 3; ++i) mixed += tu::para("这一段是论文的正文，说明研究的背景与意义。");
  const Case cases[] = {
      {"one spacing shared by the body stays", shared, "400/exact"},
      {"without a shared spacing the general 1.5 lines apply", mixed, "360/auto"},
  };
  tu::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = tu::make_docx(dir.file("in.docx"), {.body = c.body, .styles = styles});
    const FixResult r = fix(src, dir.file("out.docx"));
    std::unique_ptr<xml::Element> doc;
    for (const auto& [name, data] : tu::read_zip(dir.file("out.docx")))
      if (name == "word/document.xml") doc = xml::parse(data, name);
    ASSERT_TRUE(doc);
    const auto recs = docxutils::paragraphs(*doc);
    for (std::size_t i = 1; i < recs.size(); ++i) {
      const bool styled = recs[i].style && *recs[i].style == "L20";
      EXPECT_EQ(line_of(*recs[i].elem, styled ? "400/exact" : "240/auto"), c.want) << i;
    }
  }
}

}  // namespace
}  // namespace velmora::headings_fix
