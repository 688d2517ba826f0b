// Word comments written by Velmora: the comments part and its registration in the package,
// comment ids that continue after the source's highest, and the markers that anchor one
// comment on a whole paragraph. Nothing here writes a file: the caller collects the part
// texts in its PartReplacements and writes the package with write_docx_files.
//
// Calling order (the same for every caller):
//   auto part = ensure_comments_part(pkg, repl);      // registers the part, fills repl
//   CommentIds ids(pkg);
//   for each paragraph: add_comment_marker(p, ids.next(), text, *part.root [, HINT_AUTHOR, HINT_INITIALS]);
//   repl.set(part.part_name, to_doc_xml(*part.root));   // always, even with no comment added
//   repl.set("word/document.xml", to_doc_xml(doc_root));
//
// The comments part is not always "word/comments.xml": when the document already relates to
// a comments part under another name (Word sometimes writes "comments1.xml"), that part is
// the one read, extended and registered, so callers must store it under `part_name`.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/docx/package.h"
#include "xml/element.h"

namespace velmora::docxutils {

// Open Packaging Conventions names used to register the comments part.
inline const std::string CT_NS = "http://schemas.openxmlformats.org/package/2006/content-types";
inline const std::string REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships";
inline const std::string COMMENTS_CT =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml";
inline const std::string COMMENTS_REL =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";

// The part name used when the document has no comments relationship yet.
inline const std::string DEFAULT_COMMENTS_PART = "word/comments.xml";
inline const std::string CONTENT_TYPES_PART = "[Content_Types].xml";
inline const std::string DOCUMENT_RELS_PART = "word/_rels/document.xml.rels";

// The product name is how a later run recognises its own comments: their author is the
// product name, or the product name followed by "·" (U+00B7) and a qualifier.
inline const std::string PRODUCT_NAME = "Velmora";
// Change comments of the fixer (the defaults of add_comment_marker).
inline const std::string DEFAULT_AUTHOR = PRODUCT_NAME;
inline const std::string DEFAULT_INITIALS = "QMVR";
// Hint comments: reference re-layout, notes, suspected captions.
inline const std::string HINT_AUTHOR = PRODUCT_NAME + "\u00B7提示";
inline const std::string HINT_INITIALS = "TS";

// The comments part of the document: its root, to which comments are appended, and the
// package part name under which the caller must store it.
struct CommentsPart {
  std::unique_ptr<xml::Element> root;  // w:comments
  std::string part_name;               // e.g. "word/comments.xml"
};

// Name of the document's comments part: the target of its comments relationship in
// word/_rels/document.xml.rels, else DEFAULT_COMMENTS_PART. A target that does not name a
// part inside the package (external, or climbing out of it) is ignored, and so is one that
// names a part whose root is not w:comments (a broken package relating its styles part as
// comments): such a package counts as having no comments part of its own.
std::string comments_part_name(const Package& z);

// The largest comment id written: Word reads comment ids as 32-bit signed integers.
inline constexpr long long MAX_COMMENT_ID = 2147483647;

// Highest usable w:id among the comments of the source package's comments part, -1 when
// there is no such part or no comment with one. Ids that are no integer, overflow, or lie
// outside 0..MAX_COMMENT_ID are passed over: no new id can collide with them. Always reads
// the source, never a replacement text, so ids removed earlier in the same run are never
// handed out again. XmlError when the part is broken.
long long max_comment_id(const Package& z);
// The same over a comments root already read from the source (-1 when it holds no comment
// with a usable id), for callers that read the part anyway.
long long max_comment_id(const xml::Element& comments_root);

// Hands out the ids of new comments: one after another from max_comment_id + 1, and once
// that would pass MAX_COMMENT_ID, the lowest ids the source does not use. Error
// ("CommentError") when no id is left.
class CommentIds {
 public:
  explicit CommentIds(const Package& z);
  // Over a comments root already read from the source, for callers that read it anyway.
  explicit CommentIds(const xml::Element& comments_root);
  long long next();

 private:
  explicit CommentIds(const std::vector<long long>& used);

  std::set<long long> used_;
  long long next_ = 0;
  long long free_from_ = 0;
};

// Makes sure the output package will have a registered comments part: stores new texts of
// "[Content_Types].xml" and "word/_rels/document.xml.rels" (always, changed or not) in
// `replacements`, adding the Override and the Relationship only when missing (a comments
// relationship that names another part is pointed at the comments part), and returns the
// comments root to fill: the text already in `replacements` under the part name when it
// parses, else the source's part, else a new empty w:comments. The caller must store the
// root under `part_name`. XmlError when a source part is broken.
CommentsPart ensure_comments_part(const Package& z, PartReplacements& replacements);

// Anchors comment `comment_id` on the whole content of `para_elem` (range start right after
// w:pPr, range end and the reference run at the end, or ahead of a page or column break that
// ends the paragraph, which stays its last content) and appends the comment body, dated in
// UTC, to `comments_root`. Does not check that the id is free: that is the caller's duty.
void add_comment_marker(xml::Element& para_elem, long long comment_id,
                        std::string_view comment_text, xml::Element& comments_root,
                        std::string_view author = DEFAULT_AUTHOR,
                        std::string_view initials = DEFAULT_INITIALS);

// The two halves of add_comment_marker, for a caller that writes many comments and does the
// paragraphs side by side: the marks in the paragraph, and the comment element to append.
// Call reg_ns() first.
void add_comment_marks(xml::Element& para_elem, const std::string& id);
std::unique_ptr<xml::Element> comment_element(const std::string& id, std::string_view comment_text,
                                              std::string_view author, std::string_view initials);

// Takes the marks of the comments `ids` (compared as text) out of every paragraph below `root`
// (text boxes' paragraphs included): the range marks standing directly in a paragraph, and the
// reference marks anywhere in it. A run that held a reference mark and shows nothing without it
// (no content left besides its properties) goes with it, and so does a bare reference run an
// earlier removal left standing in a paragraph (nothing but the "CommentReference" character
// style), so that fixing a corrected copy again and again adds no empty runs. Returns the number of runs
// removed.
int remove_comment_marks(xml::Element& root, const std::set<std::string>& ids);

// --- building blocks of ensure_comments_part (exposed for tests) ---

// The source's comments part under `part_name`, or a new bare w:comments.
std::unique_ptr<xml::Element> _ensure_comments_xml(
    const Package& z, const std::string& part_name = DEFAULT_COMMENTS_PART);
// Adds the Override of `part_name` to a Types root unless one with that part name exists.
// Enters CT_NS under the empty prefix so the part is written with a default namespace.
void _ensure_content_types_comments(xml::Element& ct_root,
                                    const std::string& part_name = DEFAULT_COMMENTS_PART);
// Returns the Id of the existing comments relationship, or adds one (Target relative to
// word/, Id the first free "rId<n>") and returns its Id; nullopt when a comments relationship
// exists but has no Id. Enters REL_NS under the empty prefix.
std::optional<std::string> _ensure_doc_rels_comments(
    xml::Element& rels_root, const std::string& part_name = DEFAULT_COMMENTS_PART);

}  // namespace velmora::docxutils
