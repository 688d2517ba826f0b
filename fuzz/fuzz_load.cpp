// libFuzzer target: arbitrary bytes as a .docx, read from memory, through the package layer,
// paragraph records, styles, margins, table borders and serialisation. Any velmora::Error is
// an accepted answer; a crash, a leak, a sanitizer report, another exception, or a serialised
// part that does not parse again is a finding.
#include <cstdint>
#include <string>

#include "base/error.h"
#include "core/docx/package.h"
#include "core/docx/paragraphs.h"
#include "core/docx/styles.h"
#include "fuzz_support.h"
#include "xml/parse.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    auto loaded = docxutils::load_bytes(std::string(reinterpret_cast<const char*>(data), size),
                                        "fuzz.docx");
    auto paras = docxutils::paragraphs(*loaded.root);
    const auto styles_root = docxutils::_read_zip_xml(*loaded.pkg, "word/styles.xml");
    const auto styles = docxutils::styles_from_root(styles_root.get());
    docxutils::effective_text_props(paras, styles);
    docxutils::margins(*loaded.root);
    docxutils::tables(*loaded.root);
    const std::string text = docxutils::to_doc_xml(*loaded.root);
    try {
      xml::parse(text, "serialised document");
    } catch (const Error& e) {
      fuzzing::finding("the serialised document does not parse: " + e.message());
    }
  } catch (const Error&) {
  }
  return 0;
}
