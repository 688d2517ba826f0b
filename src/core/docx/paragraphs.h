// Paragraph records, the first section's page margins and table-level borders of a document.
#pragma once

#include <string>
#include <vector>

#include "core/docx/records.h"
#include "xml/element.h"

namespace velmora::docxutils {

// The paragraph's own text, as ParagraphRecord::text holds it: every w:t below it in
// document order, except those inside a text box (w:txbxContent) anchored in it.
std::string paragraph_text(const xml::Element& p);
// The w:t elements that make up paragraph_text, in document order. Editing a paragraph's
// text goes through these, so a text box anchored in it is never touched.
std::vector<xml::Element*> own_text_elements(xml::Element& p);

// Every w:p below root in document order (tables and text boxes included); each record
// points at its element.
std::vector<ParagraphRecord> paragraphs(const xml::Element& root);
// w:pgMar of the first w:sectPr below root.
// True for a paragraph of a table of contents by its style (id, or with `styles` its name):
// such a line names a heading ("第一章研究背景1") but is never one.
bool is_contents_styled(const ParagraphRecord& rec, const StyleTable* styles = nullptr);

MarginRecord margins(const xml::Element& root);
// w:pgMar of the last w:sectPr below root: the body's section, the one the fixer sets, so
// a paper with a cover section is judged by the margins a fix writes.
MarginRecord last_margins(const xml::Element& root);
// One record per w:tbl below root (nested ones included), outer before inner.
std::vector<TableBorderRecord> tables(const xml::Element& root);
// The record of one w:tbl element (what tables() gives for it).
TableBorderRecord table_borders(const xml::Element& tbl);

}  // namespace velmora::docxutils
