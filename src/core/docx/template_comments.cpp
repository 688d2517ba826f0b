#include "core/docx/template_comments.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/text.h"
#include "base/regex.h"
#include "core/docx/headings.h"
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

// --- a comment cut at the parts it names -------------------------------------------------
//
// Schools often write the rules of several parts into one comment ("1、页码小五居中 2、一至三级
// 标题宋体四号左对齐 3、正文首行缩进2字符"). The comment is cut into clauses at its sentence
// and clause marks and its enumeration; a clause that names a part near its start is that
// part's rule, a clause that names none belongs to the part named before it (the first ones
// of a sentence to the part the sentence names later, those of a sentence naming none to the
// comment's own category).

// A part no paragraph category stands for: its clauses are nobody's rule.
constexpr std::string_view NO_CATEGORY = "";
// The reference list's own name, whose clauses are the heading's or the entries' depending on
// whether the comment names the entries by a word of their own (resolved once it is read).
constexpr std::string_view BARE_REFERENCE = "reference?";
// "内容": the text of the part in play (the entries under a reference heading, the abstract
// under its title), resolved against the clause before it.
constexpr std::string_view CONTENT_OF_PART = "content?";

// A part word counts as the clause's subject only within its first characters; further on it
// is mentioned in passing ("字体与正文相同").
constexpr std::size_t NAME_WINDOW = 6;

// Clause marks: a clause ends after one of them; a sentence ends after the strong ones.
constexpr std::u32string_view CLAUSE_MARKS = U"。；;，,！!？?\n\r\t";
constexpr std::u32string_view SENTENCE_MARKS = U"。；;！!？?\n\r";

// Words that, right before a part word, make it a comparison or a mention, not the subject.
constexpr std::u32string_view RELATIONAL = U"与和同跟距离比较于如按照见或及";

// Enumeration marks that open a clause: 1、 2. 3） （4） ① 一、 (not 1.5, 第2、3章, 一、二级标题).
const text::Regex& enumeration_mark() {
  static const text::Regex MARK(
      R"([（(]\s*\d{1,2}\s*[）)]|(?<![\d.．第（(A-Za-z])\d{1,2}(?:[、)）]|[.．](?!\d))|)"
      R"([\x{2460}-\x{2473}\x{2776}-\x{277F}]|)"
      R"((?<![一二三四五六七八九十第])[一二三四五六七八九十]{1,2}、(?![一二三四五六七八九十\d]\s*级))");
  return MARK;
}

struct Clause {
  std::string text;
  bool ends_sentence = false;
};

std::vector<Clause> clauses_of(std::string_view s) {
  std::vector<std::size_t> marks;
  for (const auto& m : enumeration_mark().find_all(s)) marks.push_back(static_cast<std::size_t>(m.start()));
  std::vector<Clause> out;
  std::string cur;
  auto close = [&](bool sentence) {
    if (!cur.empty()) out.push_back({std::move(cur), sentence});
    cur.clear();
  };
  std::size_t next_mark = 0;
  std::size_t i = 0;
  for (const char32_t cp : text::to_u32(s)) {
    while (next_mark < marks.size() && marks[next_mark] < i) ++next_mark;
    if (next_mark < marks.size() && marks[next_mark] == i && !text::is_blank(cur)) close(true);
    const std::string ch = text::from_cp(cp);
    cur += ch;
    i += ch.size();
    if (CLAUSE_MARKS.find(cp) != std::u32string_view::npos)
      close(SENTENCE_MARKS.find(cp) != std::u32string_view::npos);
  }
  close(true);
  if (!out.empty()) out.back().ends_sentence = true;
  return out;
}

// Code-point position of the first occurrence of `word` in `s` that starts within the window
// and is not a comparison ("与正文"); npos when there is none.
std::size_t named_at(std::u32string_view s, std::u32string_view word) {
  for (std::size_t pos = s.find(word); pos != std::u32string_view::npos && pos <= NAME_WINDOW;
       pos = s.find(word, pos + 1))
    if (pos == 0 || RELATIONAL.find(s[pos - 1]) == std::u32string_view::npos) return pos;
  return std::u32string_view::npos;
}

bool names(std::u32string_view s, std::string_view word) {
  return named_at(s, text::to_u32(word)) != std::u32string_view::npos;
}

// Labels: a part's name quoted or counted ("关键词"三字, “摘要”二字, 参考文献四个字) is the
// label's rule, the heading of the part or the label in front of its line.
struct LabelWord {
  std::string_view word;
  std::string_view category;  // NO_CATEGORY: the profile has no entry for that label
};
constexpr std::array<LabelWord, 13> LABEL_WORDS = {{
    {"关键词", "keywords_title"},   {"Key words", "en_keywords_title"},
    {"KEY WORDS", "en_keywords_title"}, {"Keywords", "en_keywords_title"},
    {"英文摘要", "en_abstract_title"}, {"Abstract", "en_abstract_title"},
    {"ABSTRACT", "en_abstract_title"}, {"摘要", "abstract_title"},
    {"参考文献", "reference_heading"}, {"致谢", "ack_title"},
    {"附录", "appendix_title"},      {"结论", "conclusion"},
    {"目录", NO_CATEGORY},
}};

std::optional<std::string_view> label_in(std::string_view head) {
  auto alternatives = [] {
    std::string alt;
    for (const auto& l : LABEL_WORDS) alt += (alt.empty() ? "" : "|") + std::string(l.word);
    return alt;
  };
  // The label within the clause's first characters, quoted or followed by its count of
  // characters.
  static const text::Regex LABEL(R"(^.{0,6}?(?:[“"「『‘'《]\s*()" + alternatives() +
                                 R"()\s*[”"」』’'》]|()" + alternatives() +
                                 R"()\s*[二两三四五六]\s*个?\s*字))");
  const auto m = LABEL.search(head);
  if (!m) return std::nullopt;
  const std::string word = m->has(1) ? m->str(1) : m->str(2);
  for (const auto& l : LABEL_WORDS)
    if (word == l.word) return l.category;
  return std::nullopt;
}

// Levels named as a range or a list: 一至三级标题, 1-3级标题, 一、二级标题, 二和三级标题.
std::vector<std::string> level_range_in(std::string_view head) {
  static const text::Regex RANGE(
      R"(^.{0,6}?([一二三1-3１-３])\s*(?:([至到~～\-—－])\s*([一二三1-3１-３])|((?:\s*[、，,和及与]\s*[一二三1-3１-３])+))\s*级标题)");
  const auto m = RANGE.search(head);
  if (!m) return {};
  std::vector<int> levels;
  const int first = cn2int(m->str(1));
  if (m->has(3)) {
    const int last = cn2int(m->str(3));
    for (int l = std::min(first, last); l <= std::max(first, last); ++l) levels.push_back(l);
  } else {
    levels.push_back(first);
    for (const char32_t cp : text::to_u32(m->str(4)))
      if (const int v = cn2int(text::from_cp(cp)); v >= 1 && v <= 3) levels.push_back(v);
  }
  std::vector<std::string> out;
  for (const int l : levels)
    if (l >= 1 && l <= 3 && std::find(out.begin(), out.end(), "h" + std::to_string(l)) == out.end())
      out.push_back("h" + std::to_string(l));
  return out;
}

// The beginning of a clause as the part words are looked for in it: no enumeration mark, no
// leading white space, level numerals in Chinese (1级标题 is 一级标题), and the outline-level
// value "大纲级别正文" masked (it names a level, not the body).
std::string clause_head(std::string_view clause) {
  std::string head = text::strip(clause);
  if (const auto m = enumeration_mark().match(head)) head = text::strip(head.substr(static_cast<std::size_t>(m->end())));
  head = with_chinese_level_numerals(head);
  return text::replace_all(head, "大纲级别正文", "大纲级别＿＿");
}

// The words that name the heading and the entries of a reference list inside its comment.
std::optional<std::string_view> reference_word_in(std::u32string_view head) {
  for (std::string_view w : {"标题", "题目"})
    if (names(head, w)) return "reference_heading";
  for (std::string_view w : {"条目", "内容", "正文", "著录"})
    if (names(head, w)) return "reference";
  // 文献 of its own ("所列文献"), not the tail of the list's name (参考文献, 引用文献).
  for (std::size_t pos = head.find(U"文献"); pos != std::u32string_view::npos && pos <= NAME_WINDOW;
       pos = head.find(U"文献", pos + 1)) {
    const bool tail = pos >= 2 && (head.substr(pos - 2, 2) == U"参考" || head.substr(pos - 2, 2) == U"引用");
    if (!tail) return "reference";
  }
  for (std::string_view w : {"参考文献", "参考资料", "引用文献", "References", "Bibliography"})
    if (names(head, w)) return BARE_REFERENCE;
  return std::nullopt;
}

// The categories a clause names; empty when it names none. {NO_CATEGORY} for a part the
// profile has no entry for (the page number, header and footer).
std::vector<std::string> named_categories(std::string_view clause, bool in_reference) {
  const std::string head = clause_head(clause);
  const std::u32string h = text::to_u32(head);
  for (std::string_view w : {"页码", "页眉", "页脚"})
    if (names(h, w)) return {std::string(NO_CATEGORY)};
  if (const auto label = label_in(head)) return {std::string(*label)};
  if (auto levels = level_range_in(head); !levels.empty()) return levels;
  if (in_reference)
    if (const auto ref = reference_word_in(h)) return {std::string(*ref)};
  for (const auto& [cat, keyword] : COMMENT_CATS) {
    if (!names(h, keyword)) continue;
    if (cat == "reference")
      if (const auto ref = reference_word_in(h)) return {std::string(*ref)};
    return {std::string(cat)};
  }
  if (names(h, "内容")) return {std::string(CONTENT_OF_PART)};
  return {};
}

// 内容 after a title names the title's text: the entries under the reference heading, the
// abstract under its title; elsewhere it names nothing new.
std::vector<std::string> content_of(const std::vector<std::string>& current) {
  if (current.size() != 1) return current;
  const std::string& c = current[0];
  if (c == "reference_heading" || c == BARE_REFERENCE) return {"reference"};
  if (text::ends_with(c, "_title")) return {c.substr(0, c.size() - 6)};
  return current;
}

}  // namespace

std::vector<CommentPart> comment_parts(std::string_view comment, std::string_view category) {
  const bool in_reference = category == "reference" || category == "reference_heading";
  const std::vector<Clause> clauses = clauses_of(comment);
  std::vector<std::vector<std::string>> owner(clauses.size());
  std::vector<std::string> current;
  std::vector<std::size_t> pending;  // leading clauses of a sentence that names its part later
  bool entries_named = false;
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    std::vector<std::string> named = named_categories(clauses[i].text, in_reference);
    if (named.size() == 1 && named[0] == CONTENT_OF_PART)
      named = current.empty() ? std::vector<std::string>{} : content_of(current);
    if (!named.empty()) {
      if (named.size() == 1 && named[0] == "reference") entries_named = true;
      for (std::size_t k : pending) owner[k] = named;
      pending.clear();
      owner[i] = named;
      current = std::move(named);
    } else if (!current.empty()) {
      owner[i] = current;
    } else {
      pending.push_back(i);
    }
    if (clauses[i].ends_sentence && current.empty()) {
      for (std::size_t k : pending) owner[k] = {std::string(category)};
      pending.clear();
    }
  }
  for (std::size_t k : pending) owner[k] = {std::string(category)};

  // The list's bare name is its heading when the entries have a name of their own here, as
  // in "参考文献" 三号黑体居中，所列文献五号宋体; else the entries, as "参考文献：宋体五号" says.
  const std::string bare = category == "reference_heading" ? "reference_heading"
                           : entries_named                 ? "reference_heading"
                                                           : "reference";
  std::vector<CommentPart> parts;
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    for (std::string cat : owner[i]) {
      if (cat == BARE_REFERENCE) cat = bare;
      if (cat == NO_CATEGORY || cat == "misc" || cat == "page") continue;
      auto it = std::find_if(parts.begin(), parts.end(), [&](const CommentPart& p) { return p.category == cat; });
      if (it == parts.end()) it = parts.insert(parts.end(), {cat, ""});
      it->text += clauses[i].text;
    }
  }
  return parts;
}

namespace {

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

namespace {

// The category of a comment, and whether the category word stands in the head.
struct Category {
  std::string cat;
  bool in_head = false;
};

Category category_of(std::string_view comment) {
  // 1级标题 names the same category as 一级标题; positions keep, so the head stays 20 characters.
  const std::string normalised = with_chinese_level_numerals(comment);
  const std::string_view s = normalised;
  if (const auto cat = category_in(text::left(s, HEAD_CHARS))) return {std::string(*cat), true};
  if (const auto cat = category_in(s)) return {std::string(*cat), false};
  return {"misc", false};
}

}  // namespace

std::string categorize_comment(std::string_view comment) { return category_of(comment).cat; }

CommentRuleSet extract_comment_specs(const std::vector<CommentRecord>& comments_list) {
  CommentRuleSet out;
  auto merge_parts = [&](const std::vector<CommentPart>& parts) {
    for (const CommentPart& part : parts) {
      FormatSpec spec = parse_comment_spec(part.text);
      // A line spacing is one value: a later one replaces an earlier rule and its amount
      // together, also when the language cannot read it ("1.5倍行距").
      if (states_line_spacing(part.text)) {
        out.line_stated.insert(part.category);
        if (auto it = out.cats.find(part.category); it != out.cats.end() && it->is_object())
          for (const char* key : {"line_rule", "line_val"})
            if (!spec.contains(key)) it->erase(key);
      }
      // A reference list starts on a new page at its heading; a break before every entry
      // would put each one on a page of its own.
      if (part.category == "reference" && spec.contains("page_break_before")) {
        spec.erase("page_break_before");
        merge_into(out.cats, "reference_heading", Json{{"page_break_before", true}});
      }
      if (!spec.empty()) merge_into(out.cats, part.category, spec);
    }
  };
  for (const auto& rec : comments_list) {
    const auto [cat, in_head] = category_of(rec.text);
    if (cat == "misc") continue;
    // A page-margin comment is not cut: its 页眉 and 页脚 distances are its own.
    if (cat == "page") {
      out.page = parse_page_spec(rec.text);
      continue;
    }
    // A comment about the contents page is the contents page's rule, whole: the parts it names
    // further on are the lines the page lists ("目录内容须列出摘要，致谢，附录"), never rules of
    // those parts.
    if (cat == "toc" && in_head) {
      merge_parts({{cat, rec.text}});
      continue;
    }
    if (cat == "reference") {
      const auto split = split_reference_comment(rec.text);
      if (split.heading && !split.heading->empty()) {
        merge_parts(comment_parts(*split.heading, "reference_heading"));
        if (!split.entries.empty()) merge_parts(comment_parts(split.entries, "reference"));
        continue;
      }
    }
    merge_parts(comment_parts(rec.text, cat));
  }
  out.count = static_cast<int>(comments_list.size());
  return out;
}

}  // namespace velmora::docxutils
