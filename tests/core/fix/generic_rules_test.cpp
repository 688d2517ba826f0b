// The general rules (a fix without a school's profile) bring a paper to one look.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/docx/package.h"
#include "base/text.h"
#include "core/docx/paragraphs.h"
#include "core/docx/styles.h"
#include "core/fix/headings_fix.h"
#include "core/structure/structure.h"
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

// Without a school's profile every body paragraph gets the general rule's 1.5 lines, however
// its spacing came about before (its style, its own setting, nothing): none keeps its old
// spacing beside the others.
TEST(GenericRules, EveryBodyParagraphGetsTheGeneralLineSpacing) {
  const std::string styles =
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"L20\"><w:name w:val=\"行距20磅\"/>"
      "<w:pPr><w:spacing w:line=\"400\" w:lineRule=\"exact\"/></w:pPr></w:style>";
  const std::string text = "这一段是论文的正文，说明研究的背景与意义。";
  auto own = [&](const std::string& spacing) {
    return "<w:p><w:pPr>" + spacing + "</w:pPr><w:r><w:t>" + text + "</w:t></w:r></w:p>";
  };
  struct Case {
    const char* name;
    std::string body;
  };
  std::string shared = tu::para("第一章 绪论");
  for (int i = 0; i < 5; ++i) shared += tu::para(text, "L20");
  std::string mixed = tu::para("第一章 绪论");
  for (int i = 0; i < 2; ++i) mixed += tu::para(text, "L20");
  for (int i = 0; i < 3; ++i) mixed += tu::para(text);
  const std::string direct = tu::para("第一章 绪论") + own("<w:spacing w:line=\"240\" w:lineRule=\"auto\"/>") +
                             own("<w:spacing w:line=\"300\" w:lineRule=\"atLeast\"/>") +
                             own("<w:spacing w:line=\"360\" w:lineRule=\"auto\"/>") + tu::para(text);
  const Case cases[] = {
      {"one spacing shared by the body through its style", shared},
      {"a body of two spacings", mixed},
      {"spacings set on the paragraphs themselves, one already 1.5 lines", direct},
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
      EXPECT_EQ(line_of(*recs[i].elem, styled ? "400/exact" : "240/auto"), "360/auto") << i;
    }
  }
}

// The same on the real documents: after a fix without a profile, every paragraph the reading
// takes for body text shows 1.5 lines, set on it or by its style.
TEST(GenericRules, EveryBodyParagraphOfTheRealDocumentsGetsIt) {
  tu::TempDir dir;
  int total = 0;
  for (const std::string& path : tu::real_documents()) {
    SCOPED_TRACE(path);
    const std::string out = dir.file("out.docx");
    fix(path, out);
    std::unique_ptr<xml::Element> doc, styles_root;
    for (const auto& [name, data] : tu::read_zip(out)) {
      if (name == "word/document.xml") doc = xml::parse(data, name);
      if (name == "word/styles.xml") styles_root = xml::parse(data, name);
    }
    ASSERT_TRUE(doc);
    const docxutils::StyleTable styles = docxutils::styles_from_root(styles_root.get());
    std::string default_style = "Normal";
    if (styles_root) {
      for (const xml::Element* st : styles_root->findall(w("style")))
        if (st->get_or(w("type")) == "paragraph" && st->get_or(w("default")) == "1") default_style = st->get_or(w("styleId"));
    }
    const auto recs = docxutils::paragraphs(*doc);
    const structure::Reading reading = structure::read(recs, &styles);
    int body = 0;
    std::vector<std::string> other;
    for (std::size_t i = 0; i < recs.size(); ++i) {
      if (!reading.body_text(i)) continue;
      ++body;
      // The spacing the paragraph shows: its own, else the nearest style's that sets one.
      std::string shown = "240/auto";
      if (recs[i].pPr.has_spacing && recs[i].pPr.line) {
        shown = *recs[i].pPr.line + "/" + recs[i].pPr.lineRule.value_or("auto");
      } else {
        std::set<std::string> seen;
        std::optional<std::string> cur = recs[i].style ? recs[i].style : std::optional<std::string>(default_style);
        while (cur && seen.insert(*cur).second) {
          const docxutils::StyleRecord* st = styles.get(cur);
          if (!st) break;
          if (st->pPr.has_spacing && st->pPr.line) {
            shown = *st->pPr.line + "/" + st->pPr.lineRule.value_or("auto");
            break;
          }
          cur = st->basedOn;
        }
      }
      if (shown != "360/auto") other.push_back(shown + " " + text::left(recs[i].text, 20));
    }
    total += body;
    EXPECT_TRUE(other.empty()) << other.size() << " of " << body << ":\n" << text::join(other, "\n");
  }
  if (!tu::real_documents().empty()) {
    EXPECT_GT(total, 0);
  }
}

}  // namespace
}  // namespace velmora::headings_fix
