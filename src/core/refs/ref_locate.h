// Internal to the reference reformatter: the entries of the reference list together with the
// paragraphs they were read from, so that the write-back rewrites exactly the paragraphs the
// entries came from (numbered and continuation paragraphs alike).
#pragma once

#include <vector>

#include "core/docx/records.h"
#include "core/refs/ref_reformat.h"
#include "xml/element.h"

namespace velmora::ref_reformat {

struct LocatedRef {
  RefEntry entry;
  xml::Element* numbered = nullptr;           // the paragraph holding "[n]"
  std::vector<xml::Element*> continuations;  // later paragraphs joined to the entry
};

std::vector<LocatedRef> locate_refs(const std::vector<docxutils::ParagraphRecord>& paras,
                                    const docxutils::StyleTable* styles);

}  // namespace velmora::ref_reformat
