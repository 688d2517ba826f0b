// A large thesis package for the benchmarks, shaped like what Word writes for a real
// several-hundred-page paper: a cover and abstracts, a contents field, numbered chapters
// ("第一章 …", "1.1 …", "1.1.1 …") of mixed Chinese and English body text split into many
// runs with varied properties, figures, tables with cell borders, a GB/T 7714 reference list,
// a header and footer, styles and a few rule comments. Generated rather than shipped so that
// the benchmark inputs cost no repository space and can be scaled.
#pragma once

#include <cstddef>
#include <string>

namespace velmora::bench {

struct PaperStats {
  std::size_t document_xml_bytes = 0;
  std::size_t styles_xml_bytes = 0;
  std::size_t comments_xml_bytes = 0;
  std::size_t uncompressed_bytes = 0;  // all members together
  std::size_t package_bytes = 0;       // the .docx on disk
  int members = 0;
  int paragraphs = 0;  // every w:p of document.xml, table cells included
  int tables = 0;
  int headings = 0;
  int figures = 0;
  int references = 0;
  int comments = 0;
};

// Writes the package to `path` (replacing any file there). The same seed always gives the
// same document, so figures of different runs compare.
PaperStats write_large_paper(const std::string& path, unsigned seed = 7714);

// A text-heavy paper of about `pages` pages instead: as many chapters as that takes, mostly
// long paragraphs of one or two runs, about 1.9 KB of document.xml and two dozen elements per
// page (the shape of the papers the whole-process comparison with python-docx uses).
PaperStats write_paged_paper(const std::string& path, int pages, unsigned seed = 7714);

}  // namespace velmora::bench
