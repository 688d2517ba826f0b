// Small XML fixtures for the fixer's tests: a paragraph (or any element) written with the w:
// prefix, parsed, and its markup printed back so that two trees compare as text.
#pragma once

#include <memory>
#include <string>

#include "core/docx/package.h"
#include "xml/parse.h"
#include "xml/serialize.h"

namespace velmora::headings_fix::testing {

inline const std::string W_DECL = "xmlns:w=\"" + docxutils::W + "\"";

// `<w:p>inner</w:p>` parsed, with the w namespace declared.
inline std::unique_ptr<xml::Element> P(const std::string& inner) {
  docxutils::reg_ns();
  return xml::parse("<w:p " + W_DECL + ">" + inner + "</w:p>");
}

// Any element text with the w namespace declared on its first tag.
inline std::unique_ptr<xml::Element> X(const std::string& markup) {
  docxutils::reg_ns();
  std::string s = markup;
  auto sp = s.find_first_of(" />", 1);
  s.insert(sp, " " + W_DECL);
  return xml::parse(s);
}

inline std::string str(const xml::Element& e) { return xml::serialize(e, docxutils::w("t")); }

// The printed form a fixture would have: P(inner) printed.
inline std::string P_str(const std::string& inner) { return str(*P(inner)); }

}  // namespace velmora::headings_fix::testing

namespace velmora::headings_fix::testing {

// A document part around a body snippet, with the w, wp, a and pic namespaces declared.
inline std::unique_ptr<xml::Element> DOC(const std::string& body) {
  docxutils::reg_ns();
  return xml::parse("<w:document " + W_DECL + " xmlns:wp=\"" + docxutils::WP + "\" xmlns:a=\"" +
                    docxutils::A + "\" xmlns:pic=\"" + docxutils::PIC + "\"><w:body>" + body +
                    "</w:body></w:document>");
}

// A paragraph of one run with `text`; with `ppr`, that w:pPr content.
inline std::string para(const std::string& text, const std::string& ppr = "",
                        const std::string& rpr = "") {
  std::string s = "<w:p>";
  if (!ppr.empty()) s += "<w:pPr>" + ppr + "</w:pPr>";
  if (!text.empty() || !rpr.empty()) {
    s += "<w:r>";
    if (!rpr.empty()) s += "<w:rPr>" + rpr + "</w:rPr>";
    s += "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
  }
  return s + "</w:p>";
}

inline std::string table(const std::string& cell_text = "格") {
  return "<w:tbl><w:tblPr/><w:tr><w:tc>" + para(cell_text) + "</w:tc></w:tr></w:tbl>";
}

// A run holding a picture (pic:pic) of width cx and height cy (EMU, as written), inline or
// floating.
inline std::string picture_run(const std::string& cx, const std::string& cy, bool floating = false) {
  const std::string tag = floating ? "wp:anchor" : "wp:inline";
  return "<w:r><w:drawing><" + tag + ">" +
         (floating ? "<wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"column\"/>" : "") +
         "<wp:extent cx=\"" + cx + "\" cy=\"" + cy +
         "\"/><wp:effectExtent l=\"1\" t=\"2\" r=\"3\" b=\"4\"/>" +
         (floating ? "<wp:wrapSquare wrapText=\"bothSides\"/>" : "") +
         "<wp:docPr id=\"1\" name=\"图片 1\"/><a:graphic><a:graphicData><pic:pic><pic:spPr><a:xfrm>"
         "<a:ext cx=\"" + cx + "\" cy=\"" + cy +
         "\"/></a:xfrm></pic:spPr></pic:pic></a:graphicData></a:graphic></" + tag +
         "></w:drawing></w:r>";
}
inline std::string picture_run(long long cx, long long cy, bool floating = false) {
  return picture_run(std::to_string(cx), std::to_string(cy), floating);
}

// An inline picture paragraph of width cx and height cy (EMU).
inline std::string picture(long long cx = 1000000, long long cy = 500000, bool floating = false) {
  return "<w:p>" + picture_run(cx, cy, floating) + "</w:p>";
}

// Namespaces of the drawings Word writes besides pictures, declared where they are used.
inline const std::string WPS_NS = "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"";
inline const std::string WPG_NS = "xmlns:wpg=\"http://schemas.microsoft.com/office/word/2010/wordprocessingGroup\"";
inline const std::string MC_NS = "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";
inline const std::string V_NS = "xmlns:v=\"urn:schemas-microsoft-com:vml\"";

// A floating drawing of width cx whose graphic data is `data`.
inline std::string floating_drawing(long long cx, const std::string& uri, const std::string& data) {
  return "<w:drawing><wp:anchor><wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"column\"/>"
         "<wp:extent cx=\"" + std::to_string(cx) + "\" cy=\"100\"/><wp:wrapNone/><wp:docPr id=\"5\" name=\"x\"/>"
         "<a:graphic><a:graphicData uri=\"" + uri + "\">" + data + "</a:graphicData></a:graphic></wp:anchor></w:drawing>";
}

inline std::string text_box_shape(const std::string& words) {
  return "<wps:wsp " + WPS_NS + "><wps:spPr/><wps:txbx><w:txbxContent><w:p><w:r><w:t>" + words +
         "</w:t></w:r></w:p></w:txbxContent></wps:txbx></wps:wsp>";
}

// A callout as Word writes it: the text box, and its VML form for older readers.
inline std::string callout_run(const std::string& words, long long cx = 2000000) {
  return "<w:r><mc:AlternateContent " + MC_NS + "><mc:Choice Requires=\"wps\">" +
         floating_drawing(cx, "http://schemas.microsoft.com/office/word/2010/wordprocessingShape",
                          text_box_shape(words)) +
         "</mc:Choice><mc:Fallback><w:pict><v:shape " + V_NS +
         " style=\"position:absolute;width:100pt\"><v:textbox><w:txbxContent><w:p><w:r><w:t>" + words +
         "</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>";
}

// A flowchart: one floating group of 32 text boxes, wider than the page.
inline std::string flowchart_run() {
  std::string shapes;
  for (int i = 0; i < 32; ++i) shapes += text_box_shape("步骤" + std::to_string(i));
  return "<w:r>" +
         floating_drawing(9000000, "http://schemas.microsoft.com/office/word/2010/wordprocessingGroup",
                          "<wpg:wgp " + WPG_NS + ">" + shapes + "</wpg:wgp>") +
         "</w:r>";
}

}  // namespace velmora::headings_fix::testing
