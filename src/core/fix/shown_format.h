// A paragraph's formatting as Word shows it (style chain, document defaults and direct
// formatting together), in the words a student finds in Word's font and paragraph dialogs,
// and the difference a change made to it. The change records take a snapshot before a pass
// edits a paragraph and one after, so that a record names exactly the properties the student
// sees change ("字号 五号 → 小四"), from what to what, and nothing the edit left as it looked.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/json.h"
#include "core/docx/package.h"
#include "core/docx/shown.h"
#include "core/fix/change_record.h"
#include "xml/element.h"

namespace velmora::headings_fix {

class NeedDefs;

// Where formatting comes from besides the paragraph itself: the paper's style definitions
// (with the definitions a run injects in their place, so a heading's new style reads as the
// output will show it), the document defaults and the theme's fonts, as the core reader
// (core/docx/shown.h) resolves them. Read-only once built, so passes that run side by side
// share one.
class FormatSource {
 public:
  // No styles at all: what a paragraph sets itself, over Word's own defaults.
  FormatSource();
  // `styles_root` (may be null) must outlive the source; `pkg` is read for the theme part
  // only when a style or the defaults name a theme font.
  FormatSource(const xml::Element* styles_root, const docxutils::Package* pkg,
               const NeedDefs* injected = nullptr);
  ~FormatSource();
  FormatSource(FormatSource&&) noexcept;
  FormatSource& operator=(FormatSource&&) noexcept;

  // The name Word shows for the paragraph style `id` ("正文", "标题 1", a custom style's own
  // name); the default paragraph style's for an absent or unknown id.
  std::string style_name(const std::optional<std::string>& id) const;
  // Whether a paragraph or character style of this id is defined (or injected).
  bool has_style(const std::string& id) const;
  // The reader this source stands on, for values in document units.
  const docxutils::ShownStyles& styles() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The shown format of one paragraph, property by property, each already in words.
struct ShownFormat {
  std::string style;
  // Over the runs that show text (several different values are listed, "宋体、楷体").
  std::string zh_font, en_font, size, weight;
  std::string align;
  // The first-line or hanging indent: its kind (0 none, 1 first line, 2 hanging) and amount
  // ("2 字符", "0.85 厘米").
  int special = 0;
  std::string special_amount;
  std::string left;
  std::string before, after, line;
  std::string page_break;
};

ShownFormat shown_format(const xml::Element& p, const FormatSource& src);

// The properties that differ between two snapshots of the same paragraph, in the order of
// Word's dialogs: 样式, 中文字体, 西文字体, 字号, 字形, 对齐, 首行/悬挂缩进, 左缩进, 段前, 段后,
// 行距, 段前分页.
std::vector<ShownChange> shown_changes(const ShownFormat& before, const ShownFormat& after);

// The paragraph's own formatting alone, over Word's defaults: what a pass wrote into it shows
// between two of these even where the style already looked the same.
ShownFormat direct_format(const xml::Element& p);
// The after side of what changed between `direct_before` and the paragraph's own formatting
// now ("对齐 居中"), "" when nothing did.
std::string written_directly(const ShownFormat& direct_before, const xml::Element& p);

// Fills the record's shown changes and display values: `before` against paragraph `p` as it
// is now. When the edit left its look as it was, the requirement `spec` (when given) in words
// is what the record says was written.
void record_shown(ChangeRecord& r, const ShownFormat& before, const xml::Element& p,
                  const FormatSource& src, const Json* spec = nullptr);

// Words for single values, shared with the requirement summary.
std::string size_words(double half_points);           // 24 -> "小四", 25 -> "12.5 磅"
std::string align_words(const std::string& jc);       // "both" -> "两端对齐"
std::string line_words(const std::string& rule, long long line);  // ("exact", 400) -> "固定值 20 磅"
std::string style_display_name(const std::string& name);  // "heading 1" -> "标题 1"

// The pictures of a paragraph: per drawing, whether it floats and its width (EMU, 0 when
// unknown), in document order.
struct PictureState {
  bool floating = false;
  long long cx = 0;
};
std::vector<PictureState> picture_states(const xml::Element& p);
// The same for the given drawings only (a paragraph's text boxes and shapes are no pictures).
std::vector<PictureState> picture_states(const std::vector<const xml::Element*>& drawings);
// "版式 浮动 → 嵌入型", "宽度 18.52 厘米 → 14.64 厘米": what changed between the two states of
// the same paragraph's pictures.
std::vector<ShownChange> picture_changes(const std::vector<PictureState>& before,
                                         const std::vector<PictureState>& after);

}  // namespace velmora::headings_fix
