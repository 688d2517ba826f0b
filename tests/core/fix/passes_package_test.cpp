// The repair passes on a whole package: a paper with a floating, oversized picture, list
// numbering and half-width punctuation in its body is repaired, written, and still opens in
// LibreOffice; the cover's floating logo stays where it was.
#include <gtest/gtest.h>

#include <string>

#include "core/docx/list_numbers.h"
#include "core/docx/package.h"
#include "core/fix/captions.h"
#include "core/fix/images.h"
#include "core/fix/numbering.h"
#include "core/fix/punct_pass.h"
#include "test_util.h"

namespace velmora::headings_fix {
namespace {

using velmora::testing::TempDir;

// The length is passed because the data holds NUL bytes. Built from the bare literal, the string
// would end at the first NUL, after eight bytes, and the package would carry a truncated picture.
const std::string PNG_1X1(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00"
    "\x01\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf"
    "\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    69);

// Builds one paragraph holding a square picture that floats in a wp:anchor. The size cx is in EMU,
// 360000 to the centimetre, and is written twice, in wp:extent and in a:ext, so that both agree.
// The id must differ between calls, since drawing ids are meant to be unique in a document. Each
// picture points at the relationship rIdImg, which the test has to add to the package.
std::string floating_picture(int id, long long cx) {
  const std::string c = std::to_string(cx);
  return "<w:p><w:r><w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"114300\" distR=\"114300\" "
         "simplePos=\"0\" relativeHeight=\"1\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" "
         "allowOverlap=\"1\"><wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"column\">"
         "<wp:posOffset>0</wp:posOffset></wp:positionH><wp:positionV relativeFrom=\"paragraph\">"
         "<wp:posOffset>0</wp:posOffset></wp:positionV><wp:extent cx=\"" + c + "\" cy=\"" + c +
         "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:wrapSquare wrapText=\"bothSides\"/>"
         "<wp:docPr id=\"" + std::to_string(id) + "\" name=\"图片 " + std::to_string(id) +
         "\"/><wp:cNvGraphicFramePr/><a:graphic><a:graphicData "
         "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic><pic:nvPicPr>"
         "<pic:cNvPr id=\"" + std::to_string(id) + "\" name=\"p.png\"/><pic:cNvPicPr/></pic:nvPicPr>"
         "<pic:blipFill><a:blip r:embed=\"rIdImg\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
         "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + c + "\" cy=\"" + c +
         "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
         "</a:graphicData></a:graphic></wp:anchor></w:drawing></w:r></w:p>";
}

// Runs the passes in order on one tree, checks each result in memory, then writes the package,
// loads it again and expects the same passes to return nothing.
TEST(PassesPackageTest, RepairedPaperOpens) {
  TempDir dir;
  // Puts a paragraph at level 0 of list 1. The number it shows exists only in the numbering part,
  // not in the paragraph's text.
  const std::string num = "<w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>";
  // Five paragraphs, addressed by index below: 0 the logo, 1 the chapter heading, 2 the list item,
  // 3 the wide picture, 4 its caption. The text area is 11906 - 1800 - 1800 = 8306 twips, or
  // 5274310 EMU at 635 EMU a twip, so the picture of 8000000 is too wide and the logo of 900000
  // fits.
  const std::string body =
      floating_picture(1, 900000) +                                      // cover logo
      "<w:p><w:r><w:t>第一章 绪论</w:t></w:r></w:p>" +
      "<w:p>" + num + "<w:r><w:t>研究表明,效果显著(见图1).</w:t></w:r></w:p>" +
      floating_picture(2, 8000000) +
      "<w:p><w:r><w:t>图1 示意图</w:t></w:r></w:p>"
      "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" "
      "w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>";
  auto parts = velmora::testing::docx_parts({.body = body});
  // The whole relationships part is replaced, because the body needs rIdImg for its pictures and
  // the numbering part is found through rIdNum.
  for (auto& [name, text] : parts) {
    if (name == "word/_rels/document.xml.rels")
      text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rIdImg\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
             "relationships/image\" Target=\"media/p.png\"/><Relationship Id=\"rIdNum\" "
             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering\" "
             "Target=\"numbering.xml\"/></Relationships>";
  }
  parts.emplace_back("word/media/p.png", PNG_1X1);
  // List 1 counts in decimal from 1 with the pattern "%1.", so its first item shows "1.". That is
  // the text the numbering pass has to type into paragraph 2.
  parts.emplace_back("word/numbering.xml",
                     "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                     "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/>"
                     "<w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum>"
                     "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>");
  const std::string src = dir.file("paper.docx");
  velmora::testing::write_zip(src, parts);

  docxutils::Loaded doc = docxutils::load(src);
  std::vector<xml::Element*> ps = doc.root->descendants(docxutils::w("p"));
  ASSERT_EQ(ps.size(), 5u);
  // The set names the paragraphs the pass must leave alone, here the logo and the chapter heading.
  // Without ps[0] in it the floating logo would be a candidate as well.
  ChangeList img = _normalize_images(*doc.root, Json(), ParaSet{ps[0], ps[1]});
  ASSERT_EQ(img.size(), 1u);
  EXPECT_EQ(img[0]._para, ps[3]);
  EXPECT_NE(ps[0]->find_descendant(docxutils::WPR + "anchor"), nullptr);
  EXPECT_EQ(ps[3]->find_descendant(docxutils::WPR + "anchor"), nullptr);
  // The caption targets are collected once and handed to both following passes, so these know
  // which paragraph is the caption.
  CapTargets caps = _caption_targets(*doc.root);
  EXPECT_EQ(caps.size(), 1u);
  EXPECT_EQ(_punctuation_pass(*doc.root, 1, std::nullopt, {}, caps, {}, {}).size(), 1u);
  auto numbering = docxutils::load_numbering_root(*doc.pkg);
  EXPECT_EQ(_remove_numbering_pass(*doc.root, 1, std::nullopt, {}, caps, {}, {}, numbering.get()).size(), 1u);
  // Both passes show in one text: the number is now typed in front, and the comma and brackets are
  // full-width. The closing full stop stays half-width, as it is not among the marks converted
  // here.
  EXPECT_EQ(ps[2]->find_descendant(docxutils::w("t"))->text, "1. 研究表明，效果显著（见图1）.");

  // Only the document part is replaced. The picture, relationships and numbering come from src, so
  // src must still exist when the output is written.
  docxutils::PartReplacements repl;
  repl.set("word/document.xml", docxutils::to_doc_xml(*doc.root));
  const std::string dst = dir.file("fixed.docx");
  docxutils::write_docx_files(src, dst, repl);

  // The written paper gives the passes nothing more to do.
  docxutils::Loaded again = docxutils::load(dst);
  // The reloaded document has its own tree, so the pointers in ps do not apply to it and the
  // paragraphs are looked up anew. The logo still floats, which is why the excluded set is built
  // again.
  std::vector<xml::Element*> ps2 = again.root->descendants(docxutils::w("p"));
  EXPECT_TRUE(_normalize_images(*again.root, Json(), ParaSet{ps2[0], ps2[1]}).empty());
  CapTargets caps2 = _caption_targets(*again.root);
  EXPECT_TRUE(_punctuation_pass(*again.root, 1, std::nullopt, {}, caps2, {}, {}).empty());
  EXPECT_TRUE(_remove_numbering_pass(*again.root, 1, std::nullopt, {}, caps2, {}, {},
                                     docxutils::load_numbering_root(*again.pkg).get()).empty());

  // The skip returns from the test, so it stands after the checks that need no LibreOffice.
  if (velmora::testing::soffice_path().empty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  EXPECT_TRUE(velmora::testing::converts_to_pdf(dst, dir.path()));
}

}  // namespace
}  // namespace velmora::headings_fix
