/*
 * Turns a Markdown report into a small Word document. The text is cut into lines, each line that
 * is not blank becomes one paragraph, and the resulting XML is written together with fixed parts
 * for content types, relationships and styles. The parts refer to one another by name and style
 * id, so a renamed part or style must be changed in each place that mentions it.
 */
#include "app/md_to_docx.h"

#include <cstdio>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "core/docx/package.h"
#include "xml/serialize.h"

namespace velmora::engine {

namespace {

const char* const DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char* const W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// The Override entries give the two Word parts their own types; without them the "xml" default
// would make both plain application/xml.
std::string content_types() {
  return std::string(DECL) +
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
         "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
         "<Override PartName=\"/word/styles.xml\" ContentType=\"application/"
         "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
         "</Types>";
}

std::string package_rels() {
  return std::string(DECL) +
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
         "2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>";
}

// The target is relative to the folder of the document part, so "styles.xml" means
// word/styles.xml.
std::string document_rels() {
  return std::string(DECL) +
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
         "2006/relationships/styles\" Target=\"styles.xml\"/></Relationships>";
}

// The ids Heading1 to Heading3 are the ones md_document_xml() puts into w:pStyle. w:sz counts
// half-points: 21 is 10.5 pt body text, 32 is a 16 pt heading.
std::string styles() {
  auto heading = [](const char* id, const char* name, const char* sz) {
    return std::string("<w:style w:type=\"paragraph\" w:styleId=\"") + id + "\"><w:name w:val=\"" +
           name + "\"/><w:basedOn w:val=\"Normal\"/><w:rPr><w:b/><w:sz w:val=\"" + sz +
           "\"/></w:rPr></w:style>";
  };
  return std::string(DECL) + "<w:styles xmlns:w=\"" + W_NS + "\">" +
         "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
         "w:val=\"Normal\"/><w:rPr><w:rFonts w:ascii=\"Calibri\" w:eastAsia=\"宋体\"/><w:sz "
         "w:val=\"21\"/></w:rPr></w:style>" +
         heading("Heading1", "heading 1", "32") + heading("Heading2", "heading 2", "26") +
         heading("Heading3", "heading 3", "22") + "</w:styles>";
}

// Line breaks of the report: LF, CR, CR LF, VT, FF, FS, GS, RS, NEL, LS, PS.
std::vector<std::string> report_lines(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  // Compared as code points, because NEL, LS and PS take several bytes in UTF-8.
  const std::u32string u = text::to_u32(s);
  for (std::size_t i = 0; i < u.size(); ++i) {
    char32_t c = u[i];
    bool brk = c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D ||
               c == 0x1E || c == 0x85 || c == 0x2028 || c == 0x2029;
    if (!brk) {
      text::append_utf8(cur, c);
      continue;
    }
    // CR LF is one break: "a\r\nb" gives "a" and "b" with no empty line between.
    if (c == U'\r' && i + 1 < u.size() && u[i + 1] == U'\n') ++i;
    out.push_back(std::move(cur));
    cur.clear();
  }
  // Text after the last break still counts as a line, while "a\n" gives just "a".
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

}  // namespace

std::string esc(std::string_view t) {
  // The serialiser's escaping, so that a character XML cannot hold never reaches the part.
  std::string s;
  xml::escape_text(s, t);
  // Must follow escape_text(), which would otherwise escape the "&" of "&quot;" again.
  return text::replace_all(s, "\"", "&quot;");
}

std::string md_document_xml(std::string_view md_text) {
  std::string body;
  for (const std::string& raw : report_lines(md_text)) {
    const std::string line = text::strip(raw);
    if (line.empty()) continue;
    std::string style, t;
    // The space is part of each marker, so "#### x" or "#x" matches none and stays a plain
    // paragraph with its hashes.
    if (text::starts_with(line, "### ")) {
      style = "Heading3";
      t = line.substr(4);
    } else if (text::starts_with(line, "## ")) {
      style = "Heading2";
      t = line.substr(3);
    } else if (text::starts_with(line, "# ")) {
      style = "Heading1";
      t = line.substr(2);
    } else {
      t = line;
    }
    t = text::replace_all(text::replace_all(t, "**", ""), "`", "");
    // The test looks at the line, the cut at t. Both start with the same two characters, since the
    // removal above cannot touch "- " or "* ": "* **a** `b`" became "* a b" and now turns into "•
    // a b".
    if (text::starts_with(line, "- ") || text::starts_with(line, "* ")) t = "• " + t.substr(2);
    body += "<w:p>";
    if (!style.empty()) body += "<w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr>";
    body += "<w:r><w:t xml:space=\"preserve\">" + esc(t) + "</w:t></w:r></w:p>";
  }
  // w:sectPr has to be the last child of the body. Sizes are twentieths of a point: 11906 by 16838
  // is A4 upright, 1440 a margin of one inch.
  return std::string(DECL) + "<w:document xmlns:w=\"" + W_NS + "\"><w:body>" + body +
         "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" "
         "w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" "
         "w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
}

// An Error from the package writer is rethrown with the kind "FileError", whatever its kind was;
// other exceptions pass through unchanged.
void md_to_docx(std::string_view md_text, const std::string& out_docx) {
  const std::vector<std::pair<std::string, std::string>> members = {
      {"[Content_Types].xml", content_types()},
      {"_rels/.rels", package_rels()},
      {"word/document.xml", md_document_xml(md_text)},
      {"word/styles.xml", styles()},
      {"word/_rels/document.xml.rels", document_rels()},
  };
  // Whole or not at all: a failure keeps an older report as it was and leaves no partial
  // or hidden file behind, also when the run is stopped.
  try {
    docxutils::write_new_package(out_docx, members);
  } catch (const Error& e) {
    // The file layer's message keeps the system's reason ("没有那个文件或目录", "磁盘已满").
    throw Error("FileError", "写入报告失败：" + e.message());
  }
}

}  // namespace velmora::engine
