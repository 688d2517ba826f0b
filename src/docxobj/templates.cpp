#include "docxobj/templates.h"

#include <map>

#include "base/error.h"
#include "base/files.h"
#include "platform/user_temp.h"

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "0.0.0"
#endif

namespace velmora::docxobj {

namespace {

const std::vector<PartTypeInfo> PART_TYPES = {
    {"docxobj.parts.hdrftr", "HeaderPart", "_default_header_xml", "default-header.xml"},
    {"docxobj.parts.hdrftr", "FooterPart", "_default_footer_xml", "default-footer.xml"},
    {"docxobj.parts.settings", "SettingsPart", "_default_settings_xml", "default-settings.xml"},
    {"docxobj.parts.styles", "StylesPart", "_default_styles_xml", "default-styles.xml"},
    {"docxobj.parts.comments", "CommentsPart", "_default_comments_xml", "default-comments.xml"},
};

// The layer's own reader: the template file in its own folder, read on every call.
TemplateReader own_reader(std::string_view file) {
  std::string name(file);
  return [name]() {
    const std::string dir = library_dir();
    if (dir.empty()) throw Error("FileError", "找不到程序目录，无法读取模板：" + name);
    return files::read_file(dir + "/templates/" + name);
  };
}

std::map<std::string, TemplateReader, std::less<>>& readers() {
  static std::map<std::string, TemplateReader, std::less<>> table = [] {
    std::map<std::string, TemplateReader, std::less<>> t;
    for (const auto& p : PART_TYPES)
      t[std::string(p.unit) + "|" + std::string(p.type_name) + "|" + std::string(p.reader_name)] =
          own_reader(p.file);
    return t;
  }();
  return table;
}

}  // namespace

std::string library_version() { return VELMORA_VERSION; }

std::string library_dir() {
  // Only the program's own folder: a relative fallback would read from the working folder.
  std::string exe_dir = platform::executable_dir();
  if (exe_dir.empty()) return "";
  return exe_dir == "/" ? "/docx" : exe_dir + "/docx";
}

const std::vector<PartTypeInfo>& part_types() { return PART_TYPES; }

bool has_unit(std::string_view unit) {
  for (const auto& p : PART_TYPES)
    if (p.unit == unit) return true;
  return false;
}

TemplateReader* find_reader(std::string_view unit, std::string_view type_name,
                            std::string_view reader_name) {
  std::string key = std::string(unit) + "|" + std::string(type_name) + "|" + std::string(reader_name);
  auto& t = readers();
  auto it = t.find(key);
  return it == t.end() ? nullptr : &it->second;
}

std::string read_template(std::string_view type_name) {
  for (const auto& p : PART_TYPES) {
    if (p.type_name != type_name) continue;
    TemplateReader* r = find_reader(p.unit, p.type_name, p.reader_name);
    if (!r || !*r) throw Error("DocxError", "缺少模板读取器：" + std::string(type_name));
    return (*r)();
  }
  throw Error("DocxError", "未知的部件类型：" + std::string(type_name));
}

}  // namespace velmora::docxobj
