// Building blocks of `extract` that are worth testing on their own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "core/docx/package.h"
#include "core/docx/records.h"
#include "core/docx/template_comments.h"
#include "core/profile/structural_specs.h"
#include "core/structure/structure.h"

namespace velmora::format_profile {

// Per heading level "1".."3" (each only when found), the style most used by the template's
// real heading paragraphs, as a HeadingStyleEntry {level, styleId, name, font, size, xml}.
// Contents residue and paragraphs in contents styles are not counted; a level whose headings
// mostly use a style that is no heading style gets no entry (no fall-back to the runner-up).
Json _heading_style_map(const std::string& path, const docxutils::StyleTable& styles,
                        const docxutils::Loaded& loaded);
// The same from what extract has already read: the parsed styles part (null when it could
// not be read) and the template's paragraphs.
Json _heading_style_map(const xml::Element* styles_root, const docxutils::StyleTable& styles,
                        const TemplateParagraphs& paras);

// The template's real heading paragraphs, level by level: the entries of _heading_style_map,
// and per level the first heading paragraph that uses the level's style (the paragraph whose
// look, style plus direct formatting, the level's requirement starts from). A paragraph
// counts for a level only when its style names no other level ("1.X 本章小结" in a section
// style says nothing about chapters), and never when it lies in a text box.
struct HeadingUse {
  Json map = Json::object();
  const xml::Element* first[3] = {nullptr, nullptr, nullptr};
  // Index (in the template's paragraphs) of the first paragraph counted as a chapter heading.
  std::optional<std::size_t> first_chapter;
};
// With `reading` (the template's structure reading) and a first chapter in it, only the
// headings of the body chapters count, at the levels the reading gives them. Styles of
// another part (appendix, contents and caption styles) never count.
HeadingUse _heading_use(const xml::Element* styles_root, const docxutils::StyleTable& styles,
                        const TemplateParagraphs& paras, const structure::Reading* reading = nullptr);
// The template's plain body paragraphs the body requirement is read from: running text of
// the body (the structure reading's) in whatever style it is written, except heading styles,
// styles of another part (captions, contents, appendix) and coloured instructions.
std::vector<std::size_t> _plain_body_paragraphs(const TemplateParagraphs& paras,
                                                const docxutils::StyleTable& styles,
                                                const structure::Reading& reading);

// True when the style's name contains "heading" or "标题" (any case), or its id is exactly
// Heading1, Heading2 or Heading3.
bool _is_heading_style_id(const std::string& sid, const docxutils::StyleRecord* info);

// The profile's authoritative section from the comment rules: authoritative_source,
// comment_count, note, page, cats, then the 21 category keys (null where cats has none).
Json _build_spec(const docxutils::CommentRuleSet& comment_specs);

// Up to 8 sample reference entries: the lines beginning "[n]" within the 60 paragraphs from
// the first reference heading that is not a line of the table of contents.
Json reference_examples(const xml::Element& root, const docxutils::StyleTable& styles);
Json reference_examples(const TemplateParagraphs& paras, const docxutils::StyleTable& styles);
// The same from the template's structure reading: the window opens at the list's heading.
Json reference_examples(const TemplateParagraphs& paras, const structure::Reading& reading);

}  // namespace velmora::format_profile
