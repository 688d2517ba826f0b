/*
 * Checks how formatting instructions written as free Chinese text in a template's comments become
 * structured rules. A single text is first sorted into a category; lists of texts are then turned
 * into a rule set whose categories and page margins are compared as JSON. The last tests go the
 * whole way from a package on disk through comments() to extract_comment_specs(). The order of the
 * comments matters throughout, because later ones override earlier ones. A package without a
 * comments part is a normal, empty result, while an unreadable one raises Error.
 */
#include "core/docx/template_comments.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "test_util.h"

namespace velmora::docxutils {
namespace {

// Builds records with no id and an empty author, since the rules are drawn from the text. The
// order of the texts is kept, as it decides which comment wins.
std::vector<CommentRecord> records(const std::vector<std::string>& texts) {
  std::vector<CommentRecord> out;
  for (const auto& t : texts) out.push_back({std::nullopt, "", t});
  return out;
}

TEST(TemplateCommentsTest, CategorizeComment) {
  // Several names contain one another, so the longer has to be recognised first: 小节标题 (h3)
  // contains 节标题 (h2), and 二级节标题 is h3 while 2级标题 is h2. A level that belongs to 大纲级别 does not
  // make a heading, which is why the body text with 大纲级别1级 stays body. Latin words are matched
  // with their case, so KEY WORDS ends as misc.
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

// The texts are applied in the order given. For page, "null" means that no comment was about the
// page, while "{}" means that one was but named no side.
struct RulesCase {
  std::string name;
  std::vector<std::string> texts;
  std::string cats;  // JSON
  std::string page;  // JSON
};

// The rules of the case's comments, its categories and margins compared as expected.
CommentRuleSet expect_rules(const RulesCase& c) {
  // Uses EXPECT checks because the function returns a value; the ASSERT macros of GoogleTest need
  // a void function.
  CommentRuleSet rules = extract_comment_specs(records(c.texts));
  // The expected text is parsed and dumped again, so the spaces and line breaks in the raw strings
  // do not count.
  EXPECT_EQ(dump_json(rules.cats), dump_json(parse_json(c.cats)));
  EXPECT_EQ(dump_json(rules.page), dump_json(parse_json(c.page)));
  return rules;
}

TEST(TemplateCommentsTest, ExtractCommentSpecs) {
  // Sizes appear by name and in half-points: 小三 is 15 pt and gives sz 30, 小四 is 12 pt and gives
  // 24. In the first case the text before 参考文献内容 fills reference_heading and the rest fills
  // reference; 固定值20磅 becomes line_rule exact with line_val 20. In the override case a bare 首行缩进
  // has no number, so its null replaces the earlier 2, while font and bold remain.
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
    // The count covers the comments read, not the rules found, so texts without a rule and even an
    // empty one are included.
    EXPECT_EQ(expect_rules(c).count, static_cast<int>(c.texts.size()));
  }
}

// One comment often holds the rules of several parts; each clause fills the part it names.
TEST(TemplateCommentsTest, CommentsCutAtThePartsTheyName) {
  // The range 一至三级 stands for three levels, and each must receive the same full set of values.
  const std::string heading = R"({"zh_font":"宋体","size":"四号","sz":28,"align":"left"})";
  // Enumeration marks open clauses even when items run together: in "居中2、2级标题黑体小三3.正文" the first 2
  // is a mark, the second belongs to the level, and the 3 opens the body clause. A clause about
  // page numbers, headers or footers leaves no category behind. 大纲级别正文文本 sets outline_level 0 on
  // the part already named and does not start a body rule.
  const std::vector<RulesCase> cases = {
      {"page number, heading levels and body in one numbered comment",
       {"1、页码用小五号字居中 2、一至三级标题均为宋体四号，左对齐 3、正文段落首行缩进2字符"},
       R"({"h1":)" + heading + R"(,"h2":)" + heading + R"(,"h3":)" + heading +
           R"(,"body":{"indent_chars":2,"indent_type":"first"}})",
       "null"},
      {"numbered items run together, level words with Arabic numerals",
       {"1、页码小五居中2、2级标题黑体小三3.正文宋体小四"},
       R"({"h2":{"zh_font":"黑体","size":"小三","sz":30},
           "body":{"zh_font":"宋体","size":"小四","sz":24}})",
       "null"},
      {"a level list and a body rule after a semicolon",
       {"二、三级标题：黑体小四号，加粗；正文：宋体小四号"},
       R"({"h2":{"zh_font":"黑体","size":"小四","sz":24,"bold":true},
           "h3":{"zh_font":"黑体","size":"小四","sz":24,"bold":true},
           "body":{"zh_font":"宋体","size":"小四","sz":24}})",
       "null"},
      {"circled and Chinese enumeration marks open clauses",
       {"①正文：宋体小四②图题：黑体五号", "一、表题：黑体五号 二、脚注：宋体小五"},
       R"({"body":{"zh_font":"宋体","size":"小四","sz":24},
           "figure":{"zh_font":"黑体","size":"五号","sz":21},
           "table":{"zh_font":"黑体","size":"五号","sz":21},
           "footnote":{"zh_font":"宋体","size":"小五","sz":18}})",
       "null"},
      {"a comparison with the body names no body rule",
       {"二级标题：黑体四号，与正文之间空一行，居中"},
       R"({"h2":{"zh_font":"黑体","size":"四号","sz":28,"align":"center"}})",
       "null"},
      {"the outline level of body text is no body rule",
       {"摘要内容：宋体小四，大纲级别正文文本"},
       R"({"abstract":{"zh_font":"宋体","size":"小四","sz":24,"outline_level":0}})",
       "null"},
      {"reference heading label and entries without a separator",
       {"另起一页，“参考文献”四个字黑体三号居中。所列文献用宋体五号，悬挂缩进2字符"},
       R"({"reference_heading":{"zh_font":"黑体","size":"三号","sz":32,"align":"center",
             "page_break_before":true},
           "reference":{"zh_font":"宋体","size":"五号","sz":21,"hanging_chars":2.0}})",
       "null"},
      {"the list's bare name is its heading when the entries have a word of their own",
       {"参考文献：黑体小三居中，另起一页；文献条目宋体五号"},
       R"({"reference_heading":{"zh_font":"黑体","size":"小三","sz":30,"align":"center",
             "page_break_before":true},
           "reference":{"zh_font":"宋体","size":"五号","sz":21}})",
       "null"},
      {"reference heading named by its title word",
       {"参考文献：题目黑体三号加粗，内容宋体五号"},
       R"({"reference_heading":{"zh_font":"黑体","size":"三号","sz":32,"bold":true},
           "reference":{"zh_font":"宋体","size":"五号","sz":21}})",
       "null"},
      {"a page break stated for the entries is the heading's",
       {"参考文献：宋体五号，另起一页"},
       R"({"reference_heading":{"page_break_before":true},
           "reference":{"zh_font":"宋体","size":"五号","sz":21}})",
       "null"},
      {"page header comments are no paragraph's rule",
       {"页眉：内容为论文题目，宋体小五，居中", "页脚：页码居中，小五号", "论文题目：黑体二号"},
       R"({"title":{"zh_font":"黑体","size":"二号","sz":44}})",
       "null"},
      {"page-margin comments keep their header and footer distances",
       {"页边距：上2.5cm，下2.5cm，页眉1.5cm，页脚1.75cm"},
       R"({})",
       R"({"top_cm":2.5,"bottom_cm":2.5,"header_cm":1.5,"footer_cm":1.75})"},
      {"a label's bold is the label's, not the line's",
       {"“关键词”三字加粗", "关键词：宋体小四，关键词之间用分号隔开"},
       R"({"keywords_title":{"bold":true},"keywords":{"zh_font":"宋体","size":"小四","sz":24}})",
       "null"},
      {"a label counted without quotes, and the text of the part after it",
       {"摘要：宋体小四，首行缩进2字符，摘要二字黑体三号居中"},
       R"({"abstract":{"zh_font":"宋体","size":"小四","sz":24,"indent_chars":2,"indent_type":"first"},
           "abstract_title":{"zh_font":"黑体","size":"三号","sz":32,"align":"center"}})",
       "null"},
      // A comment about the contents page is its rule whole, its title label included.
      {"a contents comment's label stays the contents page's",
       {"目录：“目录”二字黑体三号，目录内容宋体小四"},
       R"({"toc":{"zh_font":"黑体","size":"三号","sz":32}})",
       "null"},
      {"a label the profile has no entry for is dropped",
       {"1、正文宋体小四，首行缩进2字符，两端对齐 2、“目录”二字黑体三号"},
       R"({"body":{"zh_font":"宋体","size":"小四","sz":24,"align":"both","indent_chars":2,
             "indent_type":"first"}})",
       "null"},
      // The parts a contents page lists are its lines, never rules of those parts.
      {"a contents comment naming 摘要，致谢，附录 after its head",
       {"目录：目录页标题黑体三号居中，目录内容须列出摘要，致谢，附录，宋体小四号"},
       R"({"toc":{"zh_font":"黑体","size":"三号","sz":32,"align":"center"}})",
       "null"},
      {"目录 named only after the head leaves the clauses to their parts",
       {"正文：宋体小四，两端对齐；图题：黑体五号，目录自动生成"},
       R"({"body":{"zh_font":"宋体","size":"小四","sz":24,"align":"both"},
           "figure":{"zh_font":"黑体","size":"五号","sz":21}})",
       "null"},
      // Line spacing is one value: a later comment's replaces rule and amount together.
      {"a later line spacing replaces the earlier one whole",
       {"一级标题：黑体三号，固定值20磅", "一级标题：单倍行距", "正文：最小值18磅", "正文：1.5倍行距"},
       R"({"h1":{"zh_font":"黑体","size":"三号","sz":32,"line_rule":"single"},"body":{}})",
       "null"},
      {"leading clauses belong to the part their sentence names later",
       {"宋体小四号，首行缩进2字符，正文均如此。图题：黑体五号"},
       R"({"body":{"zh_font":"宋体","size":"小四","sz":24,"indent_chars":2,"indent_type":"first"},
           "figure":{"zh_font":"黑体","size":"五号","sz":21}})",
       "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The returned rule set is not needed here, since the comparison of categories and margins
    // happens inside.
    expect_rules(c);
  }
}

TEST(TemplateCommentsTest, ReadsCommentsOfPackage) {
  // Inside velmora the name testing finds velmora::testing, the project's helpers, before
  // GoogleTest's global namespace of the same name.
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
  // The pieces are " 一级标题：黑体", "三号", "居中 " and an empty run. They are joined with nothing between
  // the two paragraphs, and the spaces at the ends are removed.
  EXPECT_EQ(list[0].text, "一级标题：黑体三号居中");
  // A missing id stays unset, while a missing author becomes an empty string.
  EXPECT_EQ(list[1].id, std::nullopt);
  EXPECT_EQ(list[1].author, "");

  const CommentRuleSet rules = extract_comment_specs(list);
  // The center alignment comes from the second paragraph of the comment, so it is found because
  // the joined text is read as one.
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
  // The missing part gives an empty list and no exception.
  const auto list = comments(path);
  EXPECT_TRUE(list.empty());
  const CommentRuleSet rules = extract_comment_specs(list);
  // With no comments the result keeps its shape: cats is still an object, and page is null because
  // no comment spoke about margins.
  EXPECT_TRUE(rules.cats.is_object());
  EXPECT_TRUE(rules.cats.empty());
  EXPECT_TRUE(rules.page.is_null());
  EXPECT_EQ(rules.count, 0);
}

TEST(TemplateCommentsTest, BrokenInputRaises) {
  testing::TempDir dir;
  const std::string not_zip = dir.file("a.docx");
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // comments() opens the file.
  std::ofstream(not_zip) << "not a zip archive";
  EXPECT_THROW(comments(not_zip), Error);

  testing::DocxSpec spec;
  spec.body = testing::para("正文");
  // The archive itself is in order, but the part ends with both elements still open, so the
  // failure comes from parsing the XML.
  spec.extra = {{"word/comments.xml", "<w:comments xmlns:w=\"x\"><w:comment>"}};
  const std::string broken = testing::make_docx(dir.file("b.docx"), spec);
  EXPECT_THROW(comments(broken), Error);
  // A path that does not exist raises the same Error type, unlike a readable package that merely
  // has no comments.
  EXPECT_THROW(comments(dir.file("missing.docx")), Error);
}

}  // namespace
}  // namespace velmora::docxutils
