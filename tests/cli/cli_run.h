// The command line run in-process, as the tests of its commands call it.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "cli/cli.h"

namespace velmora::cli {

// The bundled sample paper and template, which the command tests run on.
inline const std::string SAMPLE_PAPER = VELMORA_SOURCE_DIR "/samples/sample_paper.docx";
inline const std::string SAMPLE_TEMPLATE = VELMORA_SOURCE_DIR "/samples/sample_template.docx";

struct Outcome {
  int status = 0;
  Json json;             // standard output read as JSON; null when it is empty or no JSON
  std::string out, err;  // as printed
};

inline Outcome run(const std::vector<std::string>& argv) {
  std::ostringstream out, err;
  Io io{&out, &err};
  Outcome r;
  r.status = main(argv, io);
  r.out = out.str();
  r.err = err.str();
  if (!r.out.empty()) {
    try {
      r.json = parse_json(r.out);
    } catch (const std::exception&) {
      // Usage texts and other plain output: the test reads `out`.
    }
  }
  return r;
}

}  // namespace velmora::cli
