// Paragraph tests the fixer's passes share, so that all of them draw the same lines: which
// items make up the body's flow, which are picture paragraphs, which carry a heading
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

// True for a picture paragraph, the one kind of paragraph every formatting pass leaves to the
// picture pass: it holds drawings or pictures of its own (w:drawing, w:pict, a VML image or
// shape, an embedded object other than a formula) and either no text of its own
// (paragraph_text: a text box's words are the box's) or a picture standing in its line
// (w:drawing/wp:inline, a VML object without absolute position, an embedded object), whose
// height a line height written for the text would clip. A paragraph whose text has a floating
// text box, shape or picture anchored in it is a text paragraph. Drawings inside a text box
// (w:txbxContent) or the fallback branch of alternate content (mc:Fallback) are not the
// paragraph's own. An inline equation (w:object holding only an OLE formula) is no picture.
// False for null.
bool _has_image(const xml::Element* p);

// True when the paragraph holds drawings or pictures of its own (as _has_image counts them),
// whatever else it holds: a figure may float beside the text it is anchored in.
bool _holds_drawing(const xml::Element* p);

// True for an embedded object (w:object) that is a formula (Microsoft Equation, MathType):
// its VML shape only shows the formula's rendering.
bool _is_formula_object(const xml::Element& obj);

// True for the parts of a paragraph's subtree that are not its own content: a text box's
// content (w:txbxContent, whose paragraphs are their own) and the fallback branch of
// alternate content (mc:Fallback, a second copy of the chosen branch for older readers).
bool _is_foreign_subtree(const xml::Element& e);

// The paragraphs of a tree in document order (tables and text boxes included), with the
// facts of each that most passes ask and no pass changes: whether it is a picture paragraph
// (_has_image), whether it holds drawings at all (_holds_drawing) and whether it holds a
// contents field. Each fact reads the whole paragraph, and asked pass after pass they cost
// more than the passes' own work, so a run finds them once (on several threads for a long
// paper).
class ParaIndex {
 public:
  ParaIndex() = default;
  explicit ParaIndex(const xml::Element& root);
  explicit ParaIndex(std::vector<xml::Element*> paras);

  const std::vector<xml::Element*>& paras() const { return paras_; }
  std::size_t size() const { return paras_.size(); }
  xml::Element* operator[](std::size_t i) const { return paras_[i]; }
  bool image(std::size_t i) const { return (facts_[i] & kImage) != 0; }
  bool drawing(std::size_t i) const { return (facts_[i] & kDrawing) != 0; }
  bool toc_field(std::size_t i) const { return (facts_[i] & kTocField) != 0; }
  // The positions in the list of the given paragraphs, which must stand in document order
  // (as the body's own paragraphs do); a paragraph not in the list gets npos.
  std::vector<std::size_t> positions(const std::vector<const xml::Element*>& in_order) const;

 private:
  static constexpr unsigned char kImage = 1, kTocField = 2, kDrawing = 4;
  std::vector<xml::Element*> paras_;
  std::vector<unsigned char> facts_;
};

// True when the paragraph's own style (never its text, never the based-on chain) is a
// heading style: one of the profile's heading style ids, a style whose name contains
// "heading" (any case) or "标题", or the id Heading1..Heading3.
bool _is_heading_para(const xml::Element& p, const docxutils::StyleTable& styles_map,
                      const StyleIdSet& heading_sids);

// The first readable w:rPr/w:sz of the paragraph's own runs (any depth, a text box anchored in
// it excepted: _paragraph_runs), in half-points; none when no run states one.
std::optional<int> _para_font_size_half_pt(const xml::Element& p);

// "关键词：" or "keywords:" (white space removed, any case) followed by at least one
// character on the same line.
bool _is_keywords_line(std::string_view text);

}  // namespace velmora::headings_fix
