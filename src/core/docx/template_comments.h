// Template comments to category rules: reads every Word comment of a template package,
// decides which part of the thesis each one talks about, parses it with the comment-rule
// language and merges everything into one CommentRuleSet. Comments are the most
// authoritative source of a format profile.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "core/docx/comment_rules.h"

namespace velmora::docxutils {

// One Word comment of a package.
struct CommentRecord {
  std::optional<std::string> id;  // w:id as written; empty when the attribute is missing
  std::string author;             // w:author, "" when missing
  std::string text;               // all w:t texts joined without separators, then stripped
};

// The rules read from all comments of one template.
struct CommentRuleSet {
  // Category key -> FormatSpec, in the order the categories were first filled; never holds
  // "page" or "misc".
  Json cats = Json::object();
  // PageMarginSpec of the last page-margin comment (an empty object when it names no side),
  // or null when no comment is about page margins.
  Json page = nullptr;
  // Number of comments given, whether or not they yielded a rule.
  int count = 0;
  // The categories whose comments speak of line spacing (states_line_spacing), whether or not
  // the rule language reads a value from it: their line spacing is the comments' alone, and no
  // rule or amount read from the template's paragraphs joins it.
  std::set<std::string> line_stated;
};

// The comments of the package at `path`, in the order of word/comments.xml; empty when the
// package has no comments part. PackageError / XmlError on a broken package or part.
std::vector<CommentRecord> comments(const std::string& path);

// Category key of one comment text (h1, body, reference, page …), or "misc". A keyword in
// the first 20 characters decides before keywords mentioned later in the text.
std::string categorize_comment(std::string_view text);

// One stretch of a comment and the category it is about.
struct CommentPart {
  std::string category;
  std::string text;  // the comment's clauses about that category, in order, as written
};

// A comment's text cut at the parts of the thesis it names, so that each clause is the rule
// of the part it names and never of the comment's category alone ("1、页码小五居中 2、一至三级
// 标题宋体四号左对齐 3、正文首行缩进2字符" gives h1-h3 and body, and nothing from 页码).
// Clauses end at 。；，！？ and before enumeration marks (1、 （2） ③ 四、); a clause names a part
// when a keyword of the category table, a level range (一至三级标题), 页码, 页眉 or 页脚 stands
// near its start and is no comparison ("与正文相同"). A quoted or counted label ("关键词"三字,
// 摘要二字) names the label's own category (keywords_title, abstract_title …); 内容 after a
// title names that title's text (the abstract under 摘要, the entries under 参考文献). A clause naming
// nothing belongs to the part named before it; the first clauses of a sentence to the part the
// sentence names later, those of a sentence naming none to `category`. Clauses about the page
// number, header or footer, or about a label the profile has no entry for, are dropped.
// Under `category` "reference" or "reference_heading" the heading's words (标题, 题目, the
// quoted label) and the entries' words (文献, 条目, 内容, 正文) name the two; the bare 参考文献 is
// the heading when the entries are named by a word of their own, else the entries. Parts in
// the order they are first named; a comment about one part gives that part its whole text.
std::vector<CommentPart> comment_parts(std::string_view text, std::string_view category);

// Merges the rules of all comments: per category a later comment wins key by key (nulls
// included), a line spacing as one value (a later one replaces rule and amount together); the
// last page-margin comment replaces earlier ones whole; a reference comment with a heading part
// also fills "reference_heading"; a comment whose first 20 characters name the contents page
// (目录) is the toc rule, whole, whatever parts it lists further on. Every other comment is cut
// with comment_parts, each part filling its own category; a page break stated for the
// reference entries is the heading's.
CommentRuleSet extract_comment_specs(const std::vector<CommentRecord>& comments_list);

}  // namespace velmora::docxutils
