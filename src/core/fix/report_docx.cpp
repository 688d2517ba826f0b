/*
 * Builds a complete .docx report by joining XML strings and hands its members to the package
 * writer. Caller text enters through _para, which escapes it, and _cell wraps _para for the table;
 * the remaining markup is fixed. change_report_parts only assembles strings in memory, while
 * write_change_report does the work on disk. The fixed parts refer to one another by member name,
 * relationship target and style id, so renaming one means changing each place that refers to it.
 */
#include "core/fix/report_docx.h"

#include <filesystem>
#include <memory>

#include "base/error.h"
#include "base/files.h"
#include "core/docx/package.h"
#include "xml/serialize.h"

namespace velmora::report_docx {

namespace {

const std::string DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Widths are in eighths of a point, so 4 draws a half-point line. The sides stand in the order the
// schema prescribes, which must be kept if one is added or removed.
const std::string BORDERS =
    "<w:tblBorders>"
    "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
    "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
    "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
    "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
    "<w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
    "<w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
    "</w:tblBorders>";

// The two defaults go by file extension and cover the relationship parts; each other part needs an
// override, since plain application/xml would not tell Word what it holds. Part names here start
// with a slash, unlike the member names in change_report_parts, but must otherwise match them.
std::string content_types() {
  return DECL +
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
         "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
         "<Override PartName=\"/word/styles.xml\" ContentType=\"application/"
         "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
         "<Override PartName=\"/docProps/core.xml\" "
         "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
         "<Override PartName=\"/docProps/app.xml\" ContentType=\"application/"
         "vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
         "</Types>";
}

// Targets are relative to the package root, hence the folder in "word/document.xml".
std::string package_rels() {
  return DECL +
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
         "2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/"
         "relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
         "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
         "2006/relationships/extended-properties\" Target=\"docProps/app.xml\"/>"
         "</Relationships>";
}

// Targets here are relative to word/, the folder of the document part, so "styles.xml" means
// word/styles.xml. Ids need to be unique only within one relationships part, so rId1 may occur
// here and in package_rels.
std::string document_rels() {
  return DECL +
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
         "2006/relationships/styles\" Target=\"styles.xml\"/>"
         "</Relationships>";
}

// The defaults apply to runs that state nothing themselves: 21 half-points is 10.5 pt, with one
// font for East Asian text and another for Latin. The style id TableGrid must stay equal to the
// w:tblStyle value written in change_report_parts.
std::string styles() {
  return DECL + "<w:styles xmlns:w=\"" + W + "\">" +
         "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:eastAsia=\"" + EASTASIA +
         "\" w:ascii=\"" + ASCII + "\" w:hAnsi=\"" + ASCII +
         "\"/><w:sz w:val=\"21\"/></w:rPr></w:rPrDefault></w:docDefaults>"
         "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/>"
         "<w:tblPr>" +
         BORDERS + "</w:tblPr></w:style></w:styles>";
}

// The document title in these properties is constant and independent of the title passed for the
// first paragraph. It is written without _esc, so any markup character put here must be escaped by
// hand.
std::string core_props() {
  return DECL +
         "<cp:coreProperties "
         "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
         "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
         "<dc:title>论文格式修改明细</dc:title><dc:creator>Quillmark</dc:creator>"
         "</cp:coreProperties>";
}

std::string app_props() {
  return DECL +
         "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
         "extended-properties\">"
         "<Application>Quillmark v1.3.5</Application><Company></Company><Author></Author>"
         "<Comments>原创作品 build:202608191649</Comments></Properties>";
}

}  // namespace

std::string _esc(std::string_view s) {
  // The serialiser's escaping, so that a character XML cannot hold never reaches the part.
  std::string out;
  out.reserve(s.size());
  xml::escape_text(out, s);
  return out;
}

// Run properties must come before the text in a run, and w:b before w:sz. With neither asked for,
// w:rPr is left out and the defaults from styles() apply. xml:space="preserve" keeps leading and
// trailing spaces, which the separator paragraph of a single space relies on.
std::string _para(std::string_view text, bool bold, int size) {
  std::string rpr;
  if (bold) rpr += "<w:b/>";
  if (size != 0) rpr += "<w:sz w:val=\"" + std::to_string(size) + "\"/>";
  std::string out = "<w:p><w:r>";
  if (!rpr.empty()) out += "<w:rPr>" + rpr + "</w:rPr>";
  out += "<w:t xml:space=\"preserve\">" + _esc(text) + "</w:t></w:r></w:p>";
  return out;
}

// A table cell must contain at least one paragraph; _para supplies it even for empty text. The
// width is in twentieths of a point, so 1440 is one inch.
std::string _cell(std::string_view text, int width, bool bold) {
  return "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(width) +
         "\" w:type=\"dxa\"/></w:tcPr>" + _para(text, bold) + "</w:tc>";
}

// columns governs the table's shape: header, grid and every row are built from it, so all have the
// same number of cells. With three columns, a row of two values gets an empty third cell, and a
// row of five loses its last two.
std::vector<std::pair<std::string, std::string>> change_report_parts(
    const std::string& title, const std::vector<std::string>& summary,
    const std::vector<Column>& columns, const std::vector<Row>& rows) {
  std::string header = "<w:tr>";
  for (const auto& [head, width] : columns) header += _cell(head, width, true);
  header += "</w:tr>";

  std::string body_rows;
  for (const Row& row : rows) {
    body_rows += "<w:tr>";
    for (std::size_t i = 0; i < columns.size(); ++i)
      body_rows += _cell(i < row.size() ? row[i] : std::string(), columns[i].second);
    body_rows += "</w:tr>";
  }

  std::string grid = "<w:tblGrid>";
  // The grid repeats the widths given to the cells, so both have to come from the same columns.
  for (const auto& col : columns) grid += "<w:gridCol w:w=\"" + std::to_string(col.second) + "\"/>";
  grid += "</w:tblGrid>";

  // Properties, grid and rows must follow in this order. The borders are also written on the table
  // itself, so the lines do not depend on the style alone.
  const std::string table = "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/>"
                            "<w:tblW w:w=\"0\" w:type=\"auto\"/>" +
                            BORDERS + "</w:tblPr>" + grid + header + body_rows + "</w:tbl>";

  // 28 half-points make a 14 pt title.
  std::string paras = _para(title, true, 28);
  for (const std::string& s : summary) paras += _para(s);
  paras += _para(" ");

  const std::string document = DECL + "<w:document xmlns:w=\"" + W + "\"><w:body>" + paras +
                               table + "</w:body></w:document>";
  return {{"[Content_Types].xml", content_types()},
          {"_rels/.rels", package_rels()},
          {"word/document.xml", document},
          {"word/styles.xml", styles()},
          {"word/_rels/document.xml.rels", document_rels()},
          {"docProps/core.xml", core_props()},
          {"docProps/app.xml", app_props()}};
}

std::string write_change_report(const std::string& path, const std::string& title,
                                const std::vector<std::string>& summary,
                                const std::vector<Column>& columns, const std::vector<Row>& rows) {
  const auto parts = change_report_parts(title, summary, columns, rows);
  namespace fs = std::filesystem;
  std::error_code ec;
  // Making the path absolute first gives a bare file name a parent, the current directory. If that
  // fails, the folder step is skipped and the package writer is left to try the path as given.
  const fs::path folder = fs::absolute(fs::path(path), ec).parent_path();
  if (!ec && !folder.empty() && !fs::exists(folder, ec)) {
    // This call resets ec, so an error left by the existence test does not count; only a failure
    // to create the folder throws here.
    fs::create_directories(folder, ec);
    if (ec) throw Error("FileError", "无法创建修改明细报告所在的文件夹：" + folder.string());
  }
  docxutils::write_new_package(path, parts);
  return path;
}

}  // namespace velmora::report_docx
