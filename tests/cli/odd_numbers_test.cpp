// Papers holding numbers no document Word saved holds (a size of 200000000000000000, an indent
// near the largest 64-bit integer, "24.5", "0x18"), through the commands as the command line
// runs them: every command reads such a value as not written and names it once, with its part,
// under `warnings`; none fails or overflows, the fix writes the requirement where the check
// found it missing, and its re-check finds nothing left for a fix to do there.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/json.h"
#include "base/regex.h"
#include "base/text.h"
#include "cli_run.h"
#include "core/docx/paper_numbers.h"
#include "test_util.h"

namespace velmora::cli {
namespace {

namespace tu = velmora::testing;

const std::string ODD_TEXT = "研究对象为某校本科学生，共发放问卷三百份，回收有效问卷二百八十份。";

const char* const PROFILE = R"({
  "levels": {"body": {"zh_font": "宋体", "sz": 24, "indent_chars": 2, "line_rule": "exact", "line_val": 20,
                      "before_pt": 0, "after_pt": 0}},
  "spec": {"page": {"top_cm": 2.5, "bottom_cm": 2.5, "left_cm": 3, "right_cm": 2.5}}
})";

// The lines of the report's list of what a fix corrects.
std::vector<std::string> fixable(const std::string& report) {
  static const text::Regex SECTION(R"(### （一）[^\n]*\n(.*?)### （二）)", text::Regex::DOTALL);
  std::vector<std::string> out;
  if (auto m = SECTION.search(report))
    for (const std::string& line : text::split(m->str(1), "\n"))
      if (text::starts_with(text::strip(line), "- ")) out.push_back(text::strip(line));
  return out;
}

std::vector<std::string> faults_of(const std::string& docx, const std::string& part) {
  std::vector<std::string> out;
  for (const auto& [name, data] : tu::read_zip(docx))
    if (name == part)
      for (const docxutils::PaperNumberFault& f : docxutils::paper_number_faults(data))
        out.push_back(f.element + " " + f.attribute);
  return out;
}

TEST(OddPaperNumbers, ReadAsNotWrittenAndNamedByEveryCommand) {
  struct Case {
    const char* name;
    std::string ppr, rpr, sect, extra_body, styles_rpr;
    std::string note;  // the one warning
    bool fix_replaces = true;  // the fix writes that attribute anew
  };
  const std::string sect_ok = "<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
                              "<w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" "
                              "w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/>";
  const std::vector<Case> cases = {
      {"size past 64 bits' half", "", "<w:sz w:val=\"200000000000000000\"/>", sect_ok, "", "",
       "word/document.xml：w:sz 的 w:val 为“200000000000000000”，不是 2 到 3276 之间的整数（单位：半磅），本程序按未设置读取"},
      {"size at the largest integer", "", "<w:sz w:val=\"9223372036854775807\"/>", sect_ok, "", "",
       "word/document.xml：w:sz 的 w:val 为“9223372036854775807”，不是 2 到 3276 之间的整数（单位：半磅），本程序按未设置读取"},
      {"fractional size", "", "<w:sz w:val=\"24.5\"/>", sect_ok, "", "",
       "word/document.xml：w:sz 的 w:val 为“24.5”，不是 2 到 3276 之间的整数（单位：半磅），本程序按未设置读取"},
      {"empty size", "", "<w:sz w:val=\"\"/>", sect_ok, "", "",
       "word/document.xml：w:sz 的 w:val 为“”，不是 2 到 3276 之间的整数（单位：半磅），本程序按未设置读取"},
      {"size in hex", "", "<w:sz w:val=\"0x18\"/>", sect_ok, "", "",
       "word/document.xml：w:sz 的 w:val 为“0x18”，不是 2 到 3276 之间的整数（单位：半磅），本程序按未设置读取"},
      {"indent near the largest integer", "<w:ind w:firstLine=\"9223372036854775807\"/>", "", sect_ok, "", "",
       "word/document.xml：w:ind 的 w:firstLine 为“9223372036854775807”，不是 0 到 31680 之间的整数（单位：1/20 磅），"
       "本程序按未设置读取"},
      {"indent in characters past the range", "<w:ind w:firstLineChars=\"9223372036854775807\"/>", "", sect_ok, "",
       "",
       "word/document.xml：w:ind 的 w:firstLineChars 为“9223372036854775807”，不是 0 到 13200 之间的整数（单位：1/100 "
       "字符），本程序按未设置读取"},
      {"hanging indent in hex", "<w:ind w:hangingChars=\"00F92F15\"/>", "", sect_ok, "", "",
       "word/document.xml：w:ind 的 w:hangingChars 为“00F92F15”，不是 0 到 13200 之间的整数（单位：1/100 字符），"
       "本程序按未设置读取"},
      {"spacing past the range", "<w:spacing w:before=\"-999999999999\"/>", "", sect_ok, "", "",
       "word/document.xml：w:spacing 的 w:before 为“-999999999999”，不是 -31680 到 31680 之间的整数（单位：1/20 磅），"
       "本程序按未设置读取"},
      {"line spacing in exponent form", "<w:spacing w:line=\"1e9\" w:lineRule=\"exact\"/>", "", sect_ok, "", "",
       "word/document.xml：w:spacing 的 w:line 为“1e9”，不是 0 到 31680 之间的整数（单位：1/20 磅或 1/240 行），"
       "本程序按未设置读取"},
      {"margin near the largest integer", "", "",
       "<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"9223372036854775807\" w:right=\"1800\" "
       "w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/>",
       "", "",
       "word/document.xml：w:pgMar 的 w:top 为“9223372036854775807”，不是 -31680 到 31680 之间的整数（单位：1/20 磅），"
       "本程序按未设置读取"},
      {"page width in points", "", "",
       "<w:pgSz w:w=\"595pt\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" "
       "w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/>",
       "", "",
       "word/document.xml：w:pgSz 的 w:w 为“595pt”，不是 0 到 31680 之间的整数（单位：1/20 磅），本程序按未设置读取",
       false},
      {"picture extent past DrawingML's range", "", "", sect_ok,
       "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"9223372036854775807\" cy=\"100\"/><wp:docPr id=\"1\" "
       "name=\"图片 1\"/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
       "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"1\" name=\"p.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill/>"
       "<pic:spPr/></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>",
       "",
       "word/document.xml：wp:extent 的 cx 为“9223372036854775807”，不是 0 到 27273042316900 之间的整数（单位：EMU），"
       "本程序按未设置读取",
       false},
      {"a style's size", "", "", sect_ok, "", "<w:sz w:val=\"99999\"/>",
       "word/styles.xml：w:sz 的 w:val 为“99999”，不是 2 到 3276 之间的整数（单位：半磅），本程序按未设置读取", false},
  };
  tu::TempDir tmp;
  const std::string profile = tmp.file("profile.json");
  files::write_file_atomic(profile, PROFILE);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = tu::para("第一章 绪论") + "<w:p><w:pPr>" + c.ppr + "</w:pPr><w:r><w:rPr>" + c.rpr +
                             "</w:rPr><w:t>" + ODD_TEXT + "</w:t></w:r></w:p>" + c.extra_body +
                             tu::para("本章其余部分介绍研究方法与数据来源。") + "<w:sectPr>" + c.sect + "</w:sectPr>";
    const std::string styles = "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
                               "<w:rPr>" + c.styles_rpr + "</w:rPr></w:style>";
    const std::string tag = std::to_string(n++);
    const std::string paper = tu::make_docx(tmp.file("paper" + tag + ".docx"), {.body = body, .styles = styles});
    const std::string out = tmp.file("fixed" + tag + ".docx");

    const Outcome checked = run({"check", paper, "--profile", profile});
    ASSERT_EQ(checked.status, 0) << checked.json.dump(2);
    EXPECT_EQ(checked.json["warnings"], Json::array({c.note}));
    // The report states no amount read out of the value ("当前约 -922337203685477632 字符").
    static const text::Regex LONG_NUMBER(R"(\d{10,})");
    EXPECT_FALSE(LONG_NUMBER.search(checked.json["report"].get<std::string>()));
    EXPECT_FALSE(fixable(checked.json["report"].get<std::string>()).empty());
    const Outcome fixed = run({"fix", paper, "--out", out, "--profile", profile, "--no-refs"});
    ASSERT_EQ(fixed.status, 0) << fixed.json.dump(2);
    EXPECT_EQ(fixed.json["warnings"], Json::array({c.note}));
    // What the check files for a fix, the fix corrected: its re-check finds nothing left.
    const Outcome rechecked = run({"check", out, "--profile", profile});
    ASSERT_EQ(rechecked.status, 0);
    EXPECT_EQ(fixable(rechecked.json["report"].get<std::string>()), std::vector<std::string>{});
    // The facts of the corrected paper are numbers a page holds.
    const Json& doc = fixed.json["doc"];
    for (const Json& ind : doc["body_first_line_indents_in"])
      if (!ind.is_null()) {
        EXPECT_LT(std::fabs(ind.get<double>()), 23.0) << doc.dump();
      }
    for (const Json& sz : doc["sizes_pt"]) EXPECT_LE(sz.get<double>(), 1638.0) << doc.dump();
    for (const auto& [side, cm] : doc["margins_cm"].items()) EXPECT_LT(std::fabs(cm.get<double>()), 56.0) << side;
    // The value is gone where the fix wrote the requirement, and kept where it writes nothing.
    const std::string part = text::starts_with(c.note, "word/styles.xml") ? "word/styles.xml" : "word/document.xml";
    EXPECT_EQ(faults_of(out, part).empty(), c.fix_replaces) << text::join(faults_of(out, part), ", ");

    // As a template, the same package gives a profile every command takes, naming the value.
    const std::string built = tmp.file("built" + tag + ".json");
    const Outcome profiled = run({"profile", paper, "--out", built});
    ASSERT_EQ(profiled.status, 0) << profiled.json.dump(2);
    EXPECT_EQ(profiled.json["warnings"], Json::array({"模板中 " + c.note}));
    EXPECT_EQ(run({"check", paper, "--profile", built}).status, 0);
  }
}

}  // namespace
}  // namespace velmora::cli
