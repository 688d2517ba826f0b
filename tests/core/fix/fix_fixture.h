// A small thesis built in code for the fixer's tests: cover, a hand-typed contents page,
// chapters with sections, body text in the wrong format, a heading-styled sentence, a
// supervisor's comment and a reference list.
#pragma once

#include <string>
#include <vector>

#include "test_util.h"

namespace velmora::testing {

inline std::string p_sz(const std::string& text, const std::string& font, int sz) {
  return para(text, "", "<w:rFonts w:eastAsia=\"" + font + "\"/><w:sz w:val=\"" + std::to_string(sz) + "\"/>");
}

// A paragraph anchoring comment `id` of someone else.
inline std::string p_commented(const std::string& text, const std::string& id) {
  return "<w:p><w:commentRangeStart w:id=\"" + id + "\"/><w:r><w:t>" + text +
         "</w:t></w:r><w:commentRangeEnd w:id=\"" + id +
         "\"/><w:r><w:rPr><w:rStyle w:val=\"CommentReference\"/></w:rPr><w:commentReference w:id=\"" +
         id + "\"/></w:r></w:p>";
}

inline const std::string NORMAL_STYLE =
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>";
inline const std::string HEADING_STYLES =
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr></w:style>";

inline std::string faulty_body() {
  return para("某某大学本科毕业论文") +                    // cover
         para("目录") +
         para("第一章 绪论……1") +                          // hand-typed contents
         para("1.1 研究背景……2") +
         para("第二章 方法……5") +
         para("参考文献……45") +
         para("致谢……48") +
         "<w:p/>" +
         para("第一章 绪论") +
         p_commented("随着信息技术的发展，论文格式检查的需求日益增长。", "3") +
         p_sz("本文研究的对象是学位论文的格式规范与自动修正方法。", "楷体", 21) +
         para("1.1 研究背景") +
         para("通过前期调研我们发现，大多数学生在排版上花费了大量时间。", "Heading2") +
         para("1.1.1 国内研究") +
         p_sz("国内已有若干工具支持格式检查。", "宋体", 24) +
         para("第二章 方法") +
         p_sz("本章介绍方法。", "黑体", 28) +
         para("参考文献") +
         para("[1] 张三. 论文格式研究[J]. 学报, 2020, 1(2): 3-4.") +
         para("[2] 李四. 排版方法[M]. 北京: 出版社, 2019.") +
         "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr>";
}

inline std::string supervisor_comment() {
  return "<w:comment w:id=\"3\" w:author=\"王老师\" w:initials=\"W\"><w:p><w:r><w:t>这里要展开</w:t></w:r></w:p></w:comment>";
}

}  // namespace velmora::testing
