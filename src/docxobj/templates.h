// The five package parts that the document-object layer creates from template files when a
// document first needs them: header, footer, document settings, style sheet, comments. Each
// part type has a reader that returns the template's bytes; the layer calls the reader in
// place every time it creates such a part, so a reader can be looked up by its unit, part
// type and reader name and replaced at run time (the program does so at start, to read the
// templates shipped beside the executable).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::docxobj {

inline constexpr std::string_view LIBRARY_NAME = "docxobj";
// The version the layer declares (the program's version: it ships with it).
std::string library_version();
// The folder of the layer's own files: "docx" beside the running executable ("" when the
// system does not tell where that is). Its templates are in the subfolder "templates".
std::string library_dir();

using TemplateReader = std::function<std::string()>;

struct PartTypeInfo {
  std::string_view unit;         // the unit that defines the part type
  std::string_view type_name;    // e.g. "HeaderPart"
  std::string_view reader_name;  // e.g. "_default_header_xml"
  std::string_view file;         // template file name, e.g. "default-header.xml"
};

// The five part types, in the order header, footer, settings, styles, comments.
const std::vector<PartTypeInfo>& part_types();

// The reader in place for (unit, type, reader), or nullptr when the unit has no such part
// type or the type no such reader. The returned slot may be assigned to replace the reader.
TemplateReader* find_reader(std::string_view unit, std::string_view type_name,
                            std::string_view reader_name);
// Whether `unit` names a unit of this layer.
bool has_unit(std::string_view unit);

// Bytes of the template of the part type `type_name` through the reader in place. Throws
// velmora::Error ("FileError") when the reader cannot read its file.
std::string read_template(std::string_view type_name);

}  // namespace velmora::docxobj
