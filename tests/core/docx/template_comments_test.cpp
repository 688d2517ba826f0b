#include "core/docx/template_comments.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "test_util.h"

namespace velmora::docxutils {
namespace {

std::vector<CommentRecord> records(const std::vector<std::string>& texts) {
  std::vector<CommentRecord> out;
  for (const auto& t : texts) out.push_back({std::nullopt, "", t});
  return out;
}

TEST(TemplateCommentsTest, CategorizeComment) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"一级标题：黑体三号", "h1"},
      // 目录 in the first 20 characters decides over the structural words mentioned later.
      {"目录：自动生成，目录中须包含以下各部分的标题，如摘要，致谢，附录", "toc"},
      {"黑体小三号，加粗，居中无缩进，大纲级别1级，段前24磅，段后18磅，单倍行距。"
       "参考文献内容：中文字体为宋体，小四号，固定值20磅",
       "reference"},
      {"小节标题：宋体四号", "h3"},
      {"节标题：黑体四号", "h2"},
      {"二级节标题：楷体", "h3"},
      {"图表标题：五号", "figure"},
      {"英文摘要：Times New Roman", "en_abstract"},
      {"Key words: Times New Roman", "en_keywords"},
      {"KEY WORDS: Times New Roman", "misc"},
      {"致谢标题：黑体三号", "ack_title"},
      {"页边距：上2.5cm", "page"},
      {"正文：宋体小四", "body"},
      {"请注意排版", "misc"},
      {"", "misc"},
      // Level words written with Arabic numerals name the same categories.
      {"1级标题  小3号 标宋黑体。居中。", "h1"},
      {"2级标题：4号宋体加粗，居中。", "h2"},
      {"3级标题：小4号楷体，居左。", "h3"},
      {"1级节标题：黑体四号", "h2"},
      {"2级节标题：楷体", "h3"},
      {"正文宋体小四，大纲级别1级", "body"},
  };
  for (const auto& [text, cat] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(categorize_comment(text), cat);
  }
}

struct RulesCase {
  std::string name;
  std::vector<std::string> texts;
  std::string cats;  // JSON
  std::string page;  // JSON
};

TEST(TemplateCommentsTest, ExtractCommentSpecs) {
  const std::vector<RulesCase> cases = {
      {"reference comment split into heading and entries",
       {"黑体小三号，加粗，居中无缩进，大纲级别1级，段前24磅，段后18磅，单倍行距。"
        "参考文献内容：中文字体为宋体，小四号，固定值20磅"},
       R"({"reference_heading":{"zh_font":"黑体","size":"小三","sz":30,"bold":true,
             "outline_level":1,"align":"center","indent_chars":0,"indent_type":"none",
             "before_pt":24,"after_pt":18,"line_rule":"single"},
           "reference":{"zh_font":"宋体","size":"小四","sz":24,"line_rule":"exact",
             "line_val":20}})",
       "null"},
      {"reference comment without separator",
       {"参考文献：宋体五号"},
       R"({"reference":{"zh_font":"宋体","size":"五号","sz":21}})",
       "null"},
      {"separator at the start parses the whole text",
       {"参考文献内容：宋体五号"},
       R"({"reference":{"zh_font":"宋体","size":"五号","sz":21}})",
       "null"},
      {"later comment wins key by key, null included",
       {"正文：宋体，加粗，首行缩进2字符", "一级标题：黑体三号", "正文：首行缩进"},
       R"({"body":{"zh_font":"宋体","bold":true,"indent_chars":null,"indent_type":"first"},
           "h1":{"zh_font":"黑体","size":"三号","sz":32}})",
       "null"},
      {"last page comment replaces earlier ones whole",
       {"页边距：上2.5cm，下2.5cm，左3cm", "页边距：右2cm"},
       R"({})",
       R"({"right_cm":2.0})"},
      {"page comment naming no side",
       {"页边距：按学校要求"},
       R"({})",
       R"({})"},
      {"comments without rules still count",
       {"请注意排版", "正文：请认真书写", ""},
       R"({})",
       "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CommentRuleSet rules = extract_comment_specs(records(c.texts));
    EXPECT_EQ(dump_json(rules.cats), dump_json(parse_json(c.cats)));
    EXPECT_EQ(dump_json(rules.page), dump_json(parse_json(c.page)));
    EXPECT_EQ(rules.count, static_cast<int>(c.texts.size()));
  }
}

TEST(TemplateCommentsTest, ReadsCommentsOfPackage) {
  testing::TempDir dir;
  testing::DocxSpec spec;
  spec.body = testing::para("正文");
  // Two paragraphs run together; a run nested in a hyperlink still counts; a comment without
  // id and author keeps going.
  spec.comments =
      "<w:comment w:id=\"0\" w:author=\"教务处\" w:initials=\"J\">"
      "<w:p><w:r><w:t xml:space=\"preserve\"> 一级标题：黑体</w:t></w:r>"
      "<w:r><w:t>三号</w:t></w:r></w:p>"
      "<w:p><w:hyperlink><w:r><w:t>居中 </w:t></w:r></w:hyperlink><w:r><w:t/></w:r></w:p>"
      "</w:comment>"
      "<w:comment><w:p><w:r><w:t>页边距：上2.5cm</w:t></w:r></w:p></w:comment>";
  const std::string path = testing::make_docx(dir.file("t.docx"), spec);

  const auto list = comments(path);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, std::optional<std::string>("0"));
  EXPECT_EQ(list[0].author, "教务处");
  EXPECT_EQ(list[0].text, "一级标题：黑体三号居中");
  EXPECT_EQ(list[1].id, std::nullopt);
  EXPECT_EQ(list[1].author, "");

  const CommentRuleSet rules = extract_comment_specs(list);
  EXPECT_EQ(dump_json(rules.cats),
            dump_json(parse_json(
                R"({"h1":{"zh_font":"黑体","size":"三号","sz":32,"align":"center"}})")));
  EXPECT_EQ(dump_json(rules.page), dump_json(parse_json(R"({"top_cm":2.5})")));
  EXPECT_EQ(rules.count, 2);
}

TEST(TemplateCommentsTest, PackageWithoutCommentsPart) {
  testing::TempDir dir;
  testing::DocxSpec spec;
  spec.body = testing::para("正文");
  const std::string path = testing::make_docx(dir.file("t.docx"), spec);
  const auto list = comments(path);
  EXPECT_TRUE(list.empty());
  const CommentRuleSet rules = extract_comment_specs(list);
  EXPECT_TRUE(rules.cats.is_object());
  EXPECT_TRUE(rules.cats.empty());
  EXPECT_TRUE(rules.page.is_null());
  EXPECT_EQ(rules.count, 0);
}

TEST(TemplateCommentsTest, BrokenInputRaises) {
  testing::TempDir dir;
  const std::string not_zip = dir.file("a.docx");
  std::ofstream(not_zip) << "not a zip archive";
  EXPECT_THROW(comments(not_zip), Error);

  testing::DocxSpec spec;
  spec.body = testing::para("正文");
  spec.extra = {{"word/comments.xml", "<w:comments xmlns:w=\"x\"><w:comment>"}};
  const std::string broken = testing::make_docx(dir.file("b.docx"), spec);
  EXPECT_THROW(comments(broken), Error);
  EXPECT_THROW(comments(dir.file("missing.docx")), Error);
}

}  // namespace
}  // namespace velmora::docxutils
