// Paragraph tests the fixer's passes share, so that all of them draw the same lines: which
// items make up the body's flow, which paragraphs hold a picture, which carry a heading
// style, a paragraph's explicit font size, and the one-line keywords paragraph. None of them
// changes the document or fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <set>
#include <utility>
#include <vector>

#include "core/docx/records.h"
#include "xml/element.h"

namespace velmora::headings_fix {

using StyleIdSet = std::set<std::string>;

// One direct child of w:body: kind "p", "tbl" or "other", and the element.
using FlowItem = std::pair<std::string, xml::Element*>;

// The direct children of the root's w:body in document order; empty without a w:body.
std::vector<FlowItem> _body_flow(const xml::Element& root);

// True when the paragraph holds a picture: a w:drawing or w:pict at any depth, or a VML
// image or shape (a name ending in "}imagedata" or "}shape"). An inline equation
// (w:object holding only an OLE formula) is not a picture. False for null.
bool _has_image(const xml::Element* p);

// The paragraphs of a tree in document order (tables and text boxes included), with the two
// facts of each that most passes ask and no pass changes: whether it holds a picture
// (_has_image) and whether it holds a contents field. Each fact reads the whole paragraph,
// and asked pass after pass they cost more than the passes' own work, so a run finds them
// once (on several threads for a long paper).
class ParaIndex {
 public:
  ParaIndex() = default;
  explicit ParaIndex(const xml::Element& root);
  explicit ParaIndex(std::vector<xml::Element*> paras);

  const std::vector<xml::Element*>& paras() const { return paras_; }
  std::size_t size() const { return paras_.size(); }
  xml::Element* operator[](std::size_t i) const { return paras_[i]; }
  bool image(std::size_t i) const { return (facts_[i] & kImage) != 0; }
  bool toc_field(std::size_t i) const { return (facts_[i] & kTocField) != 0; }
  // The positions in the list of the given paragraphs, which must stand in document order
  // (as the body's own paragraphs do); a paragraph not in the list gets npos.
  std::vector<std::size_t> positions(const std::vector<const xml::Element*>& in_order) const;

 private:
  static constexpr unsigned char kImage = 1, kTocField = 2;
  std::vector<xml::Element*> paras_;
  std::vector<unsigned char> facts_;
};

// True when the paragraph's own style (never its text, never the based-on chain) is a
// heading style: one of the profile's heading style ids, a style whose name contains
// "heading" (any case) or "标题", or the id Heading1..Heading3.
bool _is_heading_para(const xml::Element& p, const docxutils::StyleTable& styles_map,
                      const StyleIdSet& heading_sids);

// The first readable w:rPr/w:sz of the paragraph's runs (any depth), in half-points; none
// when no run states one.
std::optional<int> _para_font_size_half_pt(const xml::Element& p);

// "关键词：" or "keywords:" (white space removed, any case) followed by at least one
// character on the same line.
bool _is_keywords_line(std::string_view text);

}  // namespace velmora::headings_fix
