// The text tests the reading is made of: captions, notes, contents lines, sentences and the
// titles of the front and back matter.
#include "core/structure/text_tests.h"

#include <array>

#include "base/regex.h"
#include "base/text.h"
#include "core/docx/headings.h"

namespace velmora::structure {

using text::Regex;

namespace {

// The longest reference heading, white space left out.
constexpr std::size_t kMaxHeadingChars = 24;
// No front or back title is longer than this once white space is gone.
constexpr std::size_t kMaxTitleChars = 30;

// A bracketed aside at the end of a title ("目  录（三号黑体…）", "ABSTRACT(三号新罗马)"):
// templates write their instructions there; it names no other page.
std::string without_trailing_aside(std::string s) {
  static const Regex kAside(R"(\s*[（(][^（）()]*[）)]\s*$)");
  for (int k = 0; k < 3; ++k) {
    std::string cut = kAside.sub("", s, 1);
    if (cut == s || cut.empty()) break;
    s = std::move(cut);
  }
  return s;
}

bool equals_any(const std::string& s, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (s == w) return true;
  return false;
}

}  // namespace

bool names_back_page(const std::string& key);

std::string title_key(std::string_view raw) {
  const std::string compact = text::remove_space(text::strip_view(raw), 4 * 64);
  if (compact.size() > 4 * 64 || text::length(compact) > 64) return "";
  // Only Latin letters have a case here; the title words are Chinese or English.
  std::string s = compact;
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (text::ends_with(s, "）") || text::ends_with(s, ")")) s = without_trailing_aside(std::move(s));
  return text::strip_chars(s, U"：:；;,.，。");
}

bool reads_as_sentence(std::string_view raw) {
  const std::string_view s = text::strip_view(raw);
  if (s.empty()) return false;
  static const std::u32string kEnds = U"。！？；";
  if (kEnds.find(text::last_cp(s)) != std::u32string::npos) return true;
  // What follows the number: a heading names its subject; commas, full stops and the like
  // belong to running text.
  static const Regex kNumber(
      R"(^(?:第[一二三四五六七八九十百千\d]+[章篇编节]|[一二三四五六七八九十百千]+、|[（(]?\d{1,3}(?:[.．]\d{1,3})*[.．、)）]?))");
  std::size_t from = 0;
  if (auto m = kNumber.match(s)) from = static_cast<std::size_t>(m->end());
  static const Regex kSentencePunct("[，。；！？;]");
  return kSentencePunct.found_in(s.substr(from));
}

bool is_reference_heading_text(std::string_view raw) {
  constexpr std::size_t kBytes = 4 * kMaxHeadingChars;
  const std::string compact = text::remove_space(raw, kBytes);
  if (compact.size() > kBytes || text::length(compact) > kMaxHeadingChars) return false;
  if (!docxutils::is_reference_heading(raw) && !text::starts_with(compact, "主要参考文献")) return false;
  if (docxutils::is_toc_residue(raw) || docxutils::is_reference_contents_entry(raw)) return false;
  // "参考文献著录规则如下：" is a sentence about the list, no heading of it.
  return !reads_as_sentence(raw) && !text::ends_with(compact, "：") && !text::ends_with(compact, ":");
}

namespace {

// A table's or figure's number mark: 表3.1, 表 3-1, 续表2, Table 3.1, Tab. 2, 图2.1, Figure 4,
// Fig. 2.1 (the English words any case, "Table" and "Figure" with a space before the number).
const char* const kNumbering = R"(\s*[0-9０-９]+(?:\s*[.．\-－—–]\s*[0-9０-９]+)*)";

const Regex& table_mark(bool anywhere) {
  static const Regex start(std::string(R"(^(?:续\s*)?(?:表|Table\s|Tab\.?))") + kNumbering,
                           Regex::IGNORECASE);
  static const Regex inside(std::string(R"((?:^|[\s（(])(?:续\s*)?(?:表|Table\s|Tab\.?))") + kNumbering,
                            Regex::IGNORECASE);
  return anywhere ? inside : start;
}

const Regex& figure_mark(bool anywhere) {
  static const Regex start(std::string(R"(^(?:图|Figure\s|Fig\.?))") + kNumbering, Regex::IGNORECASE);
  static const Regex inside(std::string(R"((?:^|[\s（(])(?:图|Figure\s|Fig\.?))") + kNumbering,
                            Regex::IGNORECASE);
  return anywhere ? inside : start;
}

// How wide a text sets, counted up to a little past `stop_after`: a Chinese character takes
// the room of two Latin letters. A title in English needs about twice the characters of the
// same title in Chinese.
std::size_t set_width(std::string_view s, std::size_t stop_after) {
  // No character takes more than four bytes: a longer text has more characters than that.
  if (s.size() > 4 * stop_after) return stop_after + 1;
  std::size_t w = 0;
  for (text::CodePoint cp : text::to_u32(s)) {
    w += text::is_cjk_ideograph(cp) ? 2 : 1;
    if (w > stop_after) break;
  }
  return w;
}

}  // namespace

bool is_caption_text(std::string_view raw, bool* figure) {
  const std::string_view s = text::strip_view(raw);
  if (s.empty()) return false;
  // A hundred characters; an English title may run to twice as many letters, and ends in no
  // full stop ("Table 3.1 shows that … ." is a sentence).
  if (text::length(s) > 100 && (set_width(s, 200) > 200 || text::ends_with(s, "."))) return false;
  const bool is_table = table_mark(false).matches(s);
  const bool is_figure = !is_table && figure_mark(false).matches(s);
  if (!is_table && !is_figure) return false;
  // "图2.1所示为……。" is a sentence that begins with a figure's name.
  if (text::ends_with(s, "。")) return false;
  if (figure) *figure = is_figure;
  return true;
}

bool names_caption(std::string_view raw, bool* figure) {
  const std::string_view s = text::strip_view(raw);
  if (s.empty()) return false;
  const bool is_table = table_mark(true).found_in(s);
  const bool is_figure = !is_table && figure_mark(true).found_in(s);
  if (figure) *figure = is_figure;
  return is_table || is_figure;
}

bool is_equation_text(std::string_view raw, bool math) {
  const std::string_view s = text::strip_view(raw);
  // Every form ends in the number's closing bracket.
  if (s.empty() || (!text::ends_with(s, ")") && !text::ends_with(s, "）"))) return false;
  if (s.size() > 4 * 100 || text::length(s) > 100) return false;
  // The number: (3-1), （2.4）, (A.2), (12); "公式", "式" or "Eq." may stand before it.
  static const Regex kNumber(
      R"(^(.*?)\s*(?:公式|式|Eq\.?|Equation)?\s*[（(]\s*(?:[A-Z]\s*[.．\-－]?\s*)?\d{1,3}(?:\s*[.．\-－—–]\s*\d{1,3}){0,2}\s*[)）]$)");
  auto m = kNumber.match(s);
  if (!m) return false;
  const std::string head = text::strip(m->str(1));
  if (math) return !reads_as_sentence(head);
  if (head.empty()) return false;
  // A reference entry or a list item ("[3] 张三 … 1(2)") is no formula.
  static const Regex kEntry(R"(^[\[［【〔]\s*\d)");
  if (kEntry.matches(head)) return false;
  // Running text names formulas ("见式(3-1)", "如公式(2.1)，(2.2)所示。"); a formula shows one.
  static const Regex kSentence("[，。；：！？]");
  if (kSentence.found_in(head)) return false;
  static const std::u32string kSigns = U"=<>≤≥≦≧≠≈≃≅≡∈∉⊂⊃⊆⊇∪∩∧∨∑∏∫∬∮√∛±∓×÷∝∞→←↔⇒⇐⇔∂∇∀∃+^";
  for (text::CodePoint cp : text::to_u32(head))
    if (kSigns.find(cp) != std::u32string::npos) return true;
  return false;
}

bool is_monospace_font(std::string_view raw) {
  const std::string name = text::lower(text::strip(raw));
  if (name.empty()) return false;
  if (text::contains(name, "mono") && !text::contains(name, "monotype")) return true;  // … Mono, SFMono
  return text::contains_any(name, {"consolas", "courier", "menlo", "monaco", "source code", "sourcecode",
                                   "lucida console", "lucida sans typewriter", "inconsolata", "fira code",
                                   "cascadia code", "fixedsys", "等宽", "等距"});
}

bool is_code_style_name(std::string_view raw) {
  const std::string name = text::lower(text::remove_space(text::strip_view(raw)));
  if (name.empty()) return false;
  return text::contains_any(name, {"code", "listing", "preformatted", "代码", "源码", "源程序", "程序清单",
                                   "预设格式"});
}

bool is_note_text(std::string_view raw) {
  // The Chinese keywords and the English ones as they are written ("Source", "note").
  static const Regex kNote(
      R"((?:^|[（(\[【])\s*(?:资料来源|数据来源|来源|注\s*[0-9０-９①-⑩]*|[Ss]ources?|[Nn]otes?)\s*[:：])");
  return kNote.found_in(text::strip_view(raw));
}

int contents_line_kind(std::string_view raw) {
  const std::string_view s = text::strip_view(raw);
  if (s.empty()) return 0;
  // Every form below ends in a page number, and a contents line is short: most paragraphs
  // are settled by their last character and their length.
  const text::CodePoint last = text::last_cp(s);
  const bool roman_end = last == U'I' || last == U'V' || last == U'X' || last == U'i' ||
                         last == U'v' || last == U'x';
  if (!text::is_decimal(last) && !roman_end) return 0;
  if (s.size() > 4 * 120 || text::length(s) > 120) return 0;
  if (docxutils::is_toc_residue(s) || docxutils::is_reference_contents_entry(s)) return 2;
  // A page number after dot leaders: "五、结论 …… 28", "摘要 ········ I".
  static const Regex kLeaders(R"(^(\S.*?)\s*(?:[.…·．_⋯]\s*){2,}\s*(?:\d{1,4}|[IVXivx]{1,6})$)");
  if (auto m = kLeaders.match(s)) return reads_as_sentence(m->str(1)) ? 0 : 2;
  // A front or back page title with its number straight after it: "摘要I", "致谢71".
  static const Regex kTitlePage(R"(^(.+?)\s*(?:\d{1,4}|[IVX]{1,6})$)");
  if (auto m = kTitlePage.match(s)) {
    const std::string head = m->str(1);
    if (front_title(head) != Front::None || is_back_title(head) || docxutils::is_reference_heading(head))
      return 2;
  }
  // A numbered title running straight into its page number ("1.1研究背景5", "第一章研究背景1"):
  // Word's contents lines lose their tab in the text.
  static const Regex kNumbered(
      R"(^(?:第[一二三四五六七八九十百千\d]+[章篇编节]|[一二三四五六七八九十]+、|\d{1,3}(?:[.．]\d{1,3})*[.．、]?)\s*\S.*?[^\d\s.．]\s*\d{1,3}$)");
  return kNumbered.matches(s) && !reads_as_sentence(s) ? 1 : 0;
}

bool is_contents_text(std::string_view raw, bool loose) {
  const int kind = contents_line_kind(raw);
  return kind == 2 || (loose && kind == 1);
}

Front front_title(std::string_view raw) { return front_title_of(title_key(raw), raw); }

Front front_title_of(const std::string& t, std::string_view raw) {
  if (t.empty() || text::length(t) > kMaxTitleChars) return Front::None;
  if (equals_any(t, {"目录", "目次", "contents", "tableofcontents", "图目录", "表目录", "插图目录",
                     "附图目录", "附表目录", "图表目录", "图/表目录", "插图索引", "表格索引", "插图清单",
                     "附表清单", "插图和附表清单", "listoffigures", "listoftables"}))
    return Front::Contents;
  if (equals_any(t, {"摘要", "中文摘要", "内容摘要", "论文摘要", "摘要（中文）"}) ||
      (text::starts_with(t, "摘要") && text::length(t) <= 8))
    return Front::Abstract;
  if (equals_any(t, {"abstract", "英文摘要", "abstract(english)"}) ||
      (text::starts_with(t, "abstract") && text::length(t) <= 20 && !text::contains(t, " ")))
    return Front::EnAbstract;
  if (text::starts_with_any(t, {"符号说明", "主要符号", "符号表", "符号对照表", "缩略语", "缩略词", "缩写", "术语表",
                     "名词解释", "注释表", "glossary", "nomenclature", "abbreviation", "listofsymbols",
                     "listofabbreviations"}))
    return Front::Symbols;
  // A sentence is no title even when it names one.
  if (text::contains_any(t, {"声明", "授权书", "授权使用", "版权使用", "承诺书", "诚信承诺"}) ||
      text::starts_with_any(t, {"declaration", "statementof"}))
    return reads_as_sentence(raw) ? Front::None : Front::Declaration;
  if (text::contains_any(t, {"任务书", "开题报告", "审批表", "评阅", "评审表", "答辩", "成绩评定", "考核表", "记录表",
                 "指导书", "登记表", "申请表", "鉴定", "数据集", "指导教师评语", "评语"}))
    return reads_as_sentence(raw) ? Front::None : Front::TaskBook;
  return Front::None;
}

bool is_back_title(std::string_view raw) { return back_title_of(title_key(raw), raw); }

bool back_title_of(const std::string& t, std::string_view raw) {
  if (t.empty() || text::length(t) > 40) return false;
  return names_back_page(t) && !reads_as_sentence(raw);
}

bool names_back_page(const std::string& t) {
  if (equals_any(t, {"致谢", "谢辞", "致谢辞", "后记", "acknowledgement", "acknowledgements",
                     "acknowledgment", "acknowledgments", "appendix", "appendices", "附录"}))
    return true;
  static const Regex kAppendix(R"(^(?:附录|appendix)\s*[a-z0-9一二三四五六七八九十ⅰ-ⅻⅠ-Ⅻ]?(?:$|[\s:：.．、]))",
                               Regex::IGNORECASE);
  if ((text::starts_with(t, "附录") || text::starts_with(t, "appendix")) &&
      (kAppendix.matches(t) || text::length(t) <= 24))
    return true;
  if (text::starts_with(t, "acknowledg")) return true;
  if ((text::contains(t, "攻读") || text::contains(t, "在学期间") || text::contains(t, "在读期间") ||
       text::contains(t, "读研期间") || text::contains(t, "学习期间")) &&
      text::contains_any(t, {"成果", "论文", "科研", "发表", "专利", "获奖"}))
    return true;
  return text::starts_with_any(t, {"作者简介", "作者简历", "个人简历", "个人简介", "作者介绍", "发表论文",
                        "发表的学术论文", "科研情况", "科研成果", "学术成果", "研究成果",
                        "答辩委员会", "评阅人", "常规评阅人", "学位论文数据集", "索引"});
}

}  // namespace velmora::structure
