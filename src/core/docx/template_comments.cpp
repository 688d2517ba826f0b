#include "core/docx/template_comments.h"

#include <array>
#include <utility>

#include "base/text.h"
#include "core/docx/package.h"

namespace velmora::docxutils {

namespace {

// (category, keyword) pairs; the first keyword found decides. A keyword stands ahead of every
// shorter keyword of another category that it contains (致谢标题 before 致谢, 小节标题 before
// 节标题). 图表标题 stands twice; the figure row is the one that applies. The
// reference_heading keyword is a marker ordinary text never holds: that category is filled
// from split reference comments only.
constexpr std::array<std::pair<std::string_view, std::string_view>, 57> COMMENT_CATS = {{
    {"h1", "一级标题"},
    {"h1", "章节标题"},
    {"h1", "章标题"},
    {"h3", "二级节标题"},
    {"h3", "二级节"},
    {"h2", "一级节标题"},
    {"h2", "一级节"},
    {"h2", "二级标题"},
    {"h3", "小节标题"},
    {"h2", "节标题"},
    {"h3", "三级标题"},
    {"conclusion", "结论标题"},
    {"ack_title", "致谢标题"},
    {"appendix_title", "附录标题"},
    {"ack", "致谢"},
    {"ack", "Acknowledgement"},
    {"ack", "Acknowledgements"},
    {"ack", "Acknowledgment"},
    {"ack", "Acknowledgments"},
    {"appendix", "附录"},
    {"appendix", "Appendix"},
    {"appendix", "Appendices"},
    {"toc", "目录"},
    {"figure_note", "图注"},
    {"figure_note", "图片来源"},
    {"figure_note", "图源"},
    {"figure_note", "图下说明"},
    {"figure", "图题"},
    {"figure", "图名"},
    {"figure", "图标题"},
    {"figure", "图表标题"},
    {"figure", "插图标题"},
    {"table_note", "表注"},
    {"table_note", "数据来源"},
    {"table_note", "资料来源"},
    {"table_note", "来源说明"},
    {"table_note", "注记"},
    {"table", "表题"},
    {"table", "表头"},
    {"table", "表标题"},
    {"table", "图表标题"},
    {"footnote", "脚注"},
    {"reference", "参考文献"},
    {"reference", "参考资料"},
    {"reference", "引用文献"},
    {"reference", "References"},
    {"reference", "Bibliography"},
    {"reference_heading", "__REF_HEADING__"},
    {"en_keywords", "Key words"},
    {"keywords", "关键词"},
    {"en_abstract", "英文摘要"},
    {"abstract_title", "摘要标题"},
    {"abstract", "摘要"},
    {"title", "题目"},
    {"title", "论文题目"},
    {"page", "页边距"},
    {"body", "正文"},
}};

// How many leading characters of a comment name its subject before words mentioned in passing.
constexpr std::size_t HEAD_CHARS = 20;

std::optional<std::string_view> category_in(std::string_view s) {
  for (const auto& [cat, keyword] : COMMENT_CATS)
    if (text::contains(s, keyword)) return cat;
  return std::nullopt;
}

// A later comment wins key by key, nulls included; keys keep their first position.
void merge_into(Json& cats, std::string_view cat, const FormatSpec& spec) {
  const std::string key(cat);
  if (!cats.contains(key)) {
    cats[key] = spec;
    return;
  }
  Json& entry = cats[key];
  for (const auto& [k, v] : spec.items()) entry[k] = v;
}

void merge_if_stated(Json& cats, std::string_view cat, std::string_view comment_text) {
  FormatSpec spec = parse_comment_spec(comment_text);
  if (!spec.empty()) merge_into(cats, cat, spec);
}

}  // namespace

std::vector<CommentRecord> comments(const std::string& path) {
  const Package pkg(path);
  const auto root = _read_zip_xml(pkg, "word/comments.xml");
  std::vector<CommentRecord> out;
  if (!root) return out;
  for (const xml::Element* c : root->findall(w("comment"))) {
    CommentRecord rec;
    rec.id = c->get(w("id"));
    rec.author = c->get_or(w("author"), "");
    // Paragraph boundaries leave no mark: the paragraphs of one comment run together.
    std::string joined;
    for (const xml::Element* t : c->descendants(w("t"))) joined += t->text;
    rec.text = text::strip(joined);
    out.push_back(std::move(rec));
  }
  return out;
}

std::string categorize_comment(std::string_view comment) {
  // 1级标题 names the same category as 一级标题; positions keep, so the head stays 20 characters.
  const std::string normalised = with_chinese_level_numerals(comment);
  const std::string_view s = normalised;
  if (const auto cat = category_in(text::left(s, HEAD_CHARS))) return std::string(*cat);
  if (const auto cat = category_in(s)) return std::string(*cat);
  return "misc";
}

CommentRuleSet extract_comment_specs(const std::vector<CommentRecord>& comments_list) {
  CommentRuleSet out;
  for (const auto& rec : comments_list) {
    const std::string cat = categorize_comment(rec.text);
    if (cat == "misc") continue;
    if (cat == "page") {
      out.page = parse_page_spec(rec.text);
      continue;
    }
    if (cat == "reference") {
      const auto parts = split_reference_comment(rec.text);
      if (parts.heading && !parts.heading->empty()) {
        merge_if_stated(out.cats, "reference_heading", *parts.heading);
        if (!parts.entries.empty()) merge_if_stated(out.cats, "reference", parts.entries);
        continue;
      }
    }
    merge_if_stated(out.cats, cat, rec.text);
  }
  out.count = static_cast<int>(comments_list.size());
  return out;
}

}  // namespace velmora::docxutils
