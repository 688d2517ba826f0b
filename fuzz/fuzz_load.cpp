// libFuzzer target: arbitrary bytes as a .docx through load, paragraph records and
// serialisation. Any velmora::Error is an accepted answer; a crash, a leak or a sanitizer
// report is a fault.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/error.h"
#include "core/docx/package.h"
#include "core/docx/paragraphs.h"
#include "core/docx/styles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/vlm_fuzz_" + std::to_string(getpid()) + ".docx";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  try {
    auto loaded = velmora::docxutils::load(path);
    auto paras = velmora::docxutils::paragraphs(*loaded.root);
    auto styles = velmora::docxutils::load_styles(path);
    velmora::docxutils::effective_text_props(paras, styles);
    velmora::docxutils::margins(*loaded.root);
    velmora::docxutils::tables(*loaded.root);
    std::string text = velmora::docxutils::to_doc_xml(*loaded.root);
    (void)text;
  } catch (const velmora::Error&) {
  }
  return 0;
}
