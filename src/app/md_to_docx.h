// The Markdown check report as a minimal Word document: three heading levels, list lines and
// plain paragraphs; bold and inline-code markers removed, every other character kept.
#pragma once

#include <string>
#include <string_view>

namespace velmora::engine {

// "&" "<" ">" and the double quotation mark as entities, the ampersand first.
std::string esc(std::string_view t);

// The text of word/document.xml for `md_text` (exposed for tests).
std::string md_document_xml(std::string_view md_text);

// Writes the package to `out_docx`. The package is assembled beside the destination and
// renamed over it only when complete, so an existing report is replaced whole or kept as it
// was, never lost to a failed write. Throws velmora::Error ("FileError").
void md_to_docx(std::string_view md_text, const std::string& out_docx);

}  // namespace velmora::engine
