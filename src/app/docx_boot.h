// Points the document-object layer's five template readers at the template folder shipped
// beside the program ("docx/templates"), whatever folder the layer believes it lives in.
// Run once at start; its outcome is reported by the selfcheck command. Nothing here stops
// the program: every problem becomes a text in the status.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace velmora::docx_boot {

inline const std::vector<std::string> MUST_HAVE = {"default-header.xml", "default-footer.xml"};

// The program's own folder: the folder of the running executable, links resolved. The
// templates are never looked for beside argument 0 or in the working folder, which whoever
// starts the program can choose.
std::vector<std::string> _program_dirs();
bool _looks_like_templates(const std::string& d);
// Phase 1: "docx/templates" under each base; phase 2: a folder named "templates" holding the
// must-have files, at most five levels below a base. "" when none.
std::string _find_templates_dir(const std::vector<std::string>& bases);

// Replaces the readers for the templates of `base_dir` (searched alone) or, without it, of
// the program folders. Once per process without a base folder: a repeated call returns the
// stored count. Returns the number of readers replaced.
int apply(const std::optional<std::string>& base_dir = std::nullopt);

// {program_dirs, templates_dir, patched, reasons, templates_ok}.
Json report();

}  // namespace velmora::docx_boot
