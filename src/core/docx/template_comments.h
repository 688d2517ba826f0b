// Template comments to category rules: reads every Word comment of a template package,
// decides which part of the thesis each one talks about, parses it with the comment-rule
// language and merges everything into one CommentRuleSet. Comments are the most
// authoritative source of a format profile.
#pragma once

#include <optional>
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
};

// The comments of the package at `path`, in the order of word/comments.xml; empty when the
// package has no comments part. PackageError / XmlError on a broken package or part.
std::vector<CommentRecord> comments(const std::string& path);

// Category key of one comment text (h1, body, reference, page …), or "misc". A keyword in
// the first 20 characters decides before keywords mentioned later in the text.
std::string categorize_comment(std::string_view text);

// Merges the rules of all comments: per category a later comment wins key by key (nulls
// included); the last page-margin comment replaces earlier ones whole; a reference comment
// with a heading part also fills "reference_heading".
CommentRuleSet extract_comment_specs(const std::vector<CommentRecord>& comments_list);

}  // namespace velmora::docxutils
