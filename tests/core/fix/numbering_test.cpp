// Automatic numbering removal keeps the numbers the reader sees: small lists of every kind
// through the pass, then the real templates through the whole fix.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/docx/list_numbers.h"
#include "core/docx/package.h"
#include "core/docx/styles.h"
#include "core/fix/headings_fix.h"
#include "core/fix/numbering.h"
#include "core/fix/para_access.h"
#include "core/profile/format_profile.h"
#include "test_util.h"
#include "xml/parse.h"

namespace velmora::headings_fix {
namespace {

using docxutils::w;

// The v prefix is declared for the text box case, whose VML would not parse without it.
const std::string NS = "xmlns:w=\"" + docxutils::W + "\" xmlns:v=\"urn:schemas-microsoft-com:vml\"";

// Each level starts at 1. What follows the number is set through the last argument: without a
// w:suff, Word puts a tab there.
std::string lvl(int i, const std::string& fmt, const std::string& text, const std::string& more = "") {
  return "<w:lvl w:ilvl=\"" + std::to_string(i) + "\"><w:start w:val=\"1\"/><w:numFmt w:val=\"" + fmt +
         "\"/><w:lvlText w:val=\"" + text + "\"/>" + more + "</w:lvl>";
}
std::string abstract(const std::string& id, const std::string& lvls) {
  return "<w:abstractNum w:abstractNumId=\"" + id + "\">" + lvls + "</w:abstractNum>";
}
// Several w:num may point to one abstract definition and then share its counters; an override
// passed here is what makes an instance start again.
std::string num(const std::string& id, const std::string& abs, const std::string& overrides = "") {
  return "<w:num w:numId=\"" + id + "\"><w:abstractNumId w:val=\"" + abs + "\"/>" + overrides + "</w:num>";
}
std::string numpr(const std::string& id, int ilvl = 0) {
  return "<w:numPr><w:ilvl w:val=\"" + std::to_string(ilvl) + "\"/><w:numId w:val=\"" + id + "\"/></w:numPr>";
}
// The run is bold so that a test can tell whether a typed number took on the item's formatting.
// Empty text gives a paragraph with no run at all.
std::string para(const std::string& t, const std::string& ppr = "") {
  return "<w:p>" + (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") +
         (t.empty() ? "" : "<w:r><w:rPr><w:b/></w:rPr><w:t>" + t + "</w:t></w:r>") + "</w:p>";
}
// The numbering goes after the other properties because w:pStyle must come first in w:pPr.
std::string item(const std::string& t, const std::string& id, int ilvl = 0, const std::string& ppr = "") {
  return para(t, ppr + numpr(id, ilvl));
}
std::string styled(const std::string& sid) { return "<w:pStyle w:val=\"" + sid + "\"/>"; }

const std::string DOT = abstract("1", lvl(0, "decimal", "%1.", "<w:suff w:val=\"space\"/>"));

// Looks only at the paragraph itself, not at its style. No value means no reference of its own,
// which differs from "0": that one switches off the numbering a style would give.
OptStr own_num_id(const xml::Element* p) {
  const xml::Element* ppr = p->find(w("pPr"));
  const xml::Element* np = ppr ? ppr->find(w("numPr")) : nullptr;
  const xml::Element* id = np ? np->find(w("numId")) : nullptr;
  return id ? id->get(w("val")) : std::nullopt;
}

// A paragraph after the pass: its own text, then its own numId when it kept a numbering
// reference, then the label Word still draws in front of it.
std::string state(const xml::Element* p, const std::optional<docxutils::ListLabel>& label) {
  // For example, "研究方法 [numId=1] ⟨1. ⟩" kept its reference and is still numbered by Word, while
  // "2. 甲" has its number as plain text.
  std::string s = _text_of(p);
  if (const xml::Element* ppr = p->find(w("pPr")))
    if (const xml::Element* np = ppr->find(w("numPr")))
      s += " [numId=" + (np->find(w("numId")) ? np->find(w("numId"))->get_or(w("val")) : "") + "]";
  if (label) s += " ⟨" + label->text() + "⟩";
  return s;
}

TEST(NumberingPass, TypesTheNumbersItRemoves) {
  struct Case {
    const char* name;
    std::string numbering;  // "-": the package has no numbering part
    std::string styles;
    std::string body;  // after the first chapter heading
    std::vector<std::string> want;
  };
  // A number may be typed only if the items that stay keep theirs. In the table case the cell is
  // kept as number 2; typing the item before it would make Word count the cell as 1, so the whole
  // list stays. A kept heading at the start is no obstacle, since nothing before it is removed.
  // Where the style is numbered too, deleting the paragraph's reference would let the style's
  // number show, so numId 0 is written instead.
  const std::vector<Case> cases = {
      {"（1） with a tab after it", abstract("1", lvl(0, "decimal", "（%1）")) + num("1", "1"), "",
       item("甲", "1") + item("乙", "1"), {"（1） 甲", "（2） 乙"}},
      {"1. with a space", DOT + num("1", "1"), "", item("输入编码：", "1"), {"1. 输入编码："}},
      {"a) with nothing after it",
       abstract("1", lvl(0, "lowerLetter", "%1)", "<w:suff w:val=\"nothing\"/>")) + num("1", "1"), "",
       item("甲", "1") + item("乙", "1"), {"a)甲", "b)乙"}},
      {"① enclosed", abstract("1", lvl(0, "decimalEnclosedCircle", "%1", "<w:suff w:val=\"nothing\"/>")) + num("1", "1"),
       "", item("甲", "1"), {"①甲"}},
      {"第一章 in Chinese counting",
       abstract("1", lvl(0, "chineseCounting", "第%1章", "<w:suff w:val=\"space\"/>")) + num("1", "1"), "",
       item("总结", "1") + item("展望", "1"), {"第一章 总结", "第二章 展望"}},
      {"two levels 1.1",
       abstract("1", lvl(0, "decimal", "%1.", "<w:suff w:val=\"space\"/>") +
                         lvl(1, "decimal", "%1.%2", "<w:suff w:val=\"space\"/>")) + num("1", "1"),
       "", item("甲", "1", 0) + item("乙", "1", 1) + item("丙", "1", 1) + item("丁", "1", 0) + item("戊", "1", 1),
       {"1. 甲", "1.1 乙", "1.2 丙", "2. 丁", "2.1 戊"}},
      {"a list restarted by lvlOverride/startOverride",
       DOT + num("1", "1") + num("2", "1", "<w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"1\"/></w:lvlOverride>"),
       "", item("甲", "1") + item("乙", "1") + item("丙", "2") + item("丁", "2"), {"1. 甲", "2. 乙", "1. 丙", "2. 丁"}},
      {"two instances of one definition continue each other's count", DOT + num("1", "1") + num("3", "1"), "",
       item("甲", "1") + item("乙", "3") + item("丙", "1"), {"1. 甲", "2. 乙", "3. 丙"}},
      {"a level that never restarts after a higher one, and one that does",
       abstract("1", lvl(0, "decimal", "%1.", "<w:suff w:val=\"space\"/>") +
                         lvl(1, "lowerLetter", "(%2)", "<w:suff w:val=\"nothing\"/><w:lvlRestart w:val=\"0\"/>")) +
           abstract("2", lvl(0, "decimal", "%1.", "<w:suff w:val=\"space\"/>") +
                             lvl(1, "lowerLetter", "(%2)", "<w:suff w:val=\"nothing\"/>")) +
           num("1", "1") + num("2", "2"),
       "",
       item("甲", "1", 0) + item("乙", "1", 1) + item("丙", "1", 0) + item("丁", "1", 1) + item("子", "2", 0) +
           item("丑", "2", 1) + item("寅", "2", 0) + item("卯", "2", 1),
       {"1. 甲", "(a)乙", "2. 丙", "(b)丁", "1. 子", "(a)丑", "2. 寅", "(a)卯"}},
      {"a numbered paragraph style: its items count and keep their numbering",
       DOT + num("1", "1"),
       "<w:style w:type=\"paragraph\" w:styleId=\"ListNum\"><w:name w:val=\"List Number\"/><w:pPr>" + numpr("1") +
           "</w:pPr></w:style>",
       para("甲", styled("ListNum")) + item("乙", "1"), {"甲 ⟨1. ⟩", "2. 乙"}},
      {"own numbering over a numbered style is switched off, not removed",
       DOT + num("1", "1") + abstract("2", lvl(0, "decimal", "(%1)", "<w:suff w:val=\"nothing\"/>")) + num("2", "2"),
       "<w:style w:type=\"paragraph\" w:styleId=\"ListNum\"><w:name w:val=\"List Number\"/><w:pPr>" + numpr("1") +
           "</w:pPr></w:style>",
       item("甲", "2", 0, styled("ListNum")), {"(1)甲 [numId=0]"}},
      {"a heading of the list counts and keeps its number", DOT + num("1", "1"), "",
       item("研究方法", "1", 0, styled("Heading2")) + item("甲", "1"), {"研究方法 [numId=1] ⟨1. ⟩", "2. 甲"}},
      {"a list whose kept item would count anew stays whole", DOT + num("1", "1"), "",
       item("甲", "1") + "<w:tbl><w:tr><w:tc>" + item("格", "1") + "</w:tc></w:tr></w:tbl>" + item("乙", "1"),
       {"甲 [numId=1] ⟨1. ⟩", "格 [numId=1] ⟨2. ⟩", "乙 [numId=1] ⟨3. ⟩"}},
      {"a bullet list stays", abstract("1", lvl(0, "bullet", "\xEF\x81\xAC")) + num("1", "1"), "",
       item("甲", "1") + item("乙", "1"), {"甲 [numId=1]", "乙 [numId=1]"}},
      {"an unknown format stays", abstract("1", lvl(0, "japaneseCounting", "%1")) + num("1", "1"), "",
       item("甲", "1"), {"甲 [numId=1]"}},
      {"a blank numbered line stays", DOT + num("1", "1"), "", item("", "1") + item("甲", "1"),
       {" [numId=1] ⟨1. ⟩", "2. 甲"}},
      {"a paragraph in a text box stays", DOT + num("1", "1"), "",
       "<w:p><w:r><w:t>见图</w:t></w:r><w:r><w:pict><v:shape><v:textbox><w:txbxContent>" + item("Y", "1") +
           "</w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>",
       {"见图", "Y [numId=1] ⟨1. ⟩"}},
      {"a missing numbering part leaves the list", "-", "", item("甲", "1"), {"甲 [numId=1]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The chapter heading is always paragraph 0; the cases describe what comes after it.
    auto doc = xml::parse("<w:document " + NS + "><w:body>" + para("第一章 绪论") + c.body + "</w:body></w:document>");
    std::unique_ptr<xml::Element> numbering;
    // The pointer stays null when the package has no numbering part. The labels cannot be worked
    // out then, and the reference must survive.
    if (c.numbering != "-") numbering = xml::parse("<w:numbering " + NS + ">" + c.numbering + "</w:numbering>");
    auto styles_root = xml::parse("<w:styles " + NS + ">" + c.styles + "</w:styles>");
    const docxutils::StyleTable styles = docxutils::styles_from_root(styles_root.get());
    // Table paragraphs are handed over as a set of addresses, which is how the pass knows the
    // cells it must keep.
    ParaSet tbl_ps;
    for (const xml::Element* t : doc->descendants(w("tbl")))
      for (const xml::Element* p : t->descendants(w("p"))) tbl_ps.insert(p);
    // Taken once and used on both sides of the pass, which therefore has to edit these paragraphs
    // in place. Paragraphs nested in a text box are part of the list as well.
    const auto ps = doc->descendants(w("p"));
    std::vector<OptStr> ids;
    for (const xml::Element* p : ps) ids.push_back(own_num_id(p));
    const ChangeList recs = _remove_numbering_pass(*doc, 0, std::nullopt, tbl_ps, {}, styles, {}, numbering.get());

    // Computed after the pass, so these are the numbers Word would still draw from the references
    // that remain.
    const auto labels = docxutils::list_labels(ps, numbering.get(), styles);
    std::vector<std::string> got;
    std::size_t changed = 0;
    for (std::size_t i = 1; i < ps.size(); ++i) {
      got.push_back(state(ps[i], labels[i]));
      // A reference that went and one switched to 0 both differ from the id noted before.
      if (own_num_id(ps[i]) != ids[i]) ++changed;
    }
    EXPECT_EQ(got, c.want);
    // One record per paragraph whose numbering reference went or was switched off.
    EXPECT_EQ(recs.size(), changed);
    // The number typed is in the item's own run, in its formatting.
    for (const auto& r : recs)
      if (r.note) {
        // The first run must be the bold one: a number typed in a run without formatting would
        // look different from its item.
        EXPECT_NE(r._para->find(w("r"))->find(w("rPr"))->find(w("b")), nullptr);
      }
    // A second pass finds nothing more to do.
    EXPECT_TRUE(_remove_numbering_pass(*doc, 0, std::nullopt, tbl_ps, {}, styles, {}, numbering.get()).empty());
  }
}

// The paragraphs of a package's document part with the labels Word shows for them.
struct Shown {
  // Owns the tree that the pointers in ps lead into, so it has to live as long as they are used.
  docxutils::Loaded doc;
  std::vector<xml::Element*> ps;
  docxutils::StyleTable styles;
  std::unique_ptr<xml::Element> numbering;
  std::vector<std::optional<docxutils::ListLabel>> labels;
  explicit Shown(const std::string& path) : doc(docxutils::load(path)) {
    // Styles, numbering and paragraphs must all be loaded before the labels, which are computed
    // from the three together.
    auto styles_root = docxutils::_read_zip_xml(*doc.pkg, "word/styles.xml");
    styles = docxutils::styles_from_root(styles_root.get());
    numbering = docxutils::load_numbering_root(*doc.pkg);
    ps = doc.root->descendants(w("p"));
    labels = docxutils::list_labels(ps, numbering.get(), styles);
  }
  // The abstract definition whose counters paragraph i advances (its own or its style's
  // numId), told or not; "" when it is not numbered.
  std::string list_of(std::size_t i) const {
    // The paragraph's own reference wins over its style's, even when it is 0; no w:num carries
    // that id in a usual document, and the result is then empty.
    OptStr id = own_num_id(ps[i]);
    OptStr s = _cur_style_id(ps[i]).value_or("Normal");
    // Climbs the basedOn chain until a style gives a numId. The limit of 32 steps ends the search
    // if styles are based on each other in a circle.
    for (int depth = 0; !id && s && depth < 32; ++depth) {
      const docxutils::StyleRecord* rec = styles.get(s);
      if (!rec) break;
      id = rec->numId;
      s = rec->basedOn;
    }
    if (!id || !numbering) return "";
    // The instance id is turned into its abstract definition because instances of one definition
    // share counters: two numIds can belong to one running list.
    for (const xml::Element* n : numbering->findall(w("num")))
      if (n->get(w("numId")) == text::strip(*id) && n->find(w("abstractNumId")))
        return n->find(w("abstractNumId"))->get_or(w("val"));
    return "";
  }
};

// Every real template, fixed with and without its own profile, shows the same list numbers
// before and after: typed where the numbering went, still drawn by Word where it stayed;
// bullets and lists that cannot be told keep their numbering, and no number appears.
TEST(FixRealTemplates, ListNumbersStayVisible) {
  const std::filesystem::path dir(VELMORA_REAL_DATA_DIR);
  // The templates are optional test data, so a machine without them skips the test and does not
  // fail.
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no real templates at " << dir;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".docx") continue;
    const std::string src = entry.path().string();
    for (bool with_profile : {false, true}) {
      SCOPED_TRACE(src + (with_profile ? " with its profile" : " without a profile"));
      velmora::testing::TempDir tmp;
      Json profile = with_profile ? format_profile::extract(src) : Json(nullptr);
      std::ostringstream sink;
      // Whatever the fix writes to the error stream is caught, to keep the test output readable;
      // the old buffer is put back before sink goes out of scope.
      auto* old = std::cerr.rdbuf(sink.rdbuf());
      const FixResult r = fix(src, tmp.file("out.docx"), profile, true, std::nullopt, true);
      std::cerr.rdbuf(old);
      const Shown before(src), after(tmp.file("out.docx"));
      // Paragraphs are paired by index below, which makes sense only if the fix neither adds nor
      // drops any.
      ASSERT_EQ(before.ps.size(), after.ps.size());
      // The heading pass gives some paragraphs another style, and with it another numbering
      // (or none): the numbers of those lists are that pass's matter, not this one's.
      std::set<std::string> restyled;
      for (std::size_t i = 0; i < before.ps.size(); ++i) {
        if (_cur_style_id(before.ps[i]) == _cur_style_id(after.ps[i])) continue;
        // Both lists are affected by a style change: the one the paragraph left loses a count and
        // the one it joined gains one, which shifts the numbers of items that were not touched.
        restyled.insert(before.list_of(i));
        restyled.insert(after.list_of(i));
      }
      // An empty id stands for paragraphs without numbering and is not a list to exclude.
      restyled.erase("");
      int typed = 0;
      for (std::size_t i = 0; i < before.ps.size(); ++i) {
        const auto& was = before.labels[i];
        const auto& now = after.labels[i];
        if ((was && restyled.count(was->abstract_id)) || (now && restyled.count(now->abstract_id))) continue;
        const std::string text = _text_of(after.ps[i]);
        // The number was visible before, so it must still be: either Word draws the same label, or
        // the text now begins with it. For a label "2. " the text has to start with exactly those
        // characters, spacing included.
        if (was && !was->number.empty()) {
          if (now) {
            EXPECT_EQ(now->text(), was->text()) << i << ": " << text;
          } else {
            EXPECT_TRUE(text.starts_with(was->text())) << i << ": " << was->text() << " | " << text;
            ++typed;
          }
        } else {
          EXPECT_TRUE(!now || now->number.empty()) << i << ": a number appeared: " << now->text() << text;
          const OptStr id = own_num_id(before.ps[i]);
          // The paragraph has a reference but no label could be worked out for it. Its number
          // cannot be typed, so the reference must be left as it was; 0 is excluded because it
          // means no numbering.
          if (!was && id && text::strip(*id) != "0") {
            EXPECT_EQ(own_num_id(after.ps[i]), id) << i << ": " << text;
          }
        }
      }
      // Counts the numbering records that carry a note, among applied and low-confidence changes
      // alike.
      int records = 0;
      for (const ChangeList* l : {&r.applied, &r.low_conf})
        for (const auto& c : *l) records += c.kind == "numbering" && c.note;
      // Ties the report to the document: a typed number without a record fails here, and so does a
      // record without one. Records are counted for all paragraphs, so one for an item of a
      // restyled list, passed over above, would break the equality too.
      EXPECT_EQ(typed, records);
    }
  }
}

}  // namespace
}  // namespace velmora::headings_fix
