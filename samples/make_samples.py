#!/usr/bin/env python3
"""Writes the two small sample documents shipped with the repository: a school template
whose comments state the format rules, and a short paper to check and repair."""
import zipfile

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
NS = ('xmlns:w="%s" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
      'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
      'xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml" mc:Ignorable="w14"' % W)
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
CT = "application/vnd.openxmlformats-officedocument.wordprocessingml."

STYLES = DECL + '<w:styles xmlns:w="%s">' % W + (
    '<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Times New Roman" w:eastAsia="宋体" '
    'w:hAnsi="Times New Roman"/><w:sz w:val="24"/></w:rPr></w:rPrDefault></w:docDefaults>'
    '<w:style w:type="paragraph" w:default="1" w:styleId="a"><w:name w:val="Normal"/>'
    '<w:pPr><w:spacing w:line="400" w:lineRule="exact"/><w:ind w:firstLineChars="200" w:firstLine="480"/><w:jc w:val="both"/></w:pPr>'
    '<w:rPr><w:rFonts w:ascii="Times New Roman" w:eastAsia="宋体" w:hAnsi="Times New Roman"/><w:sz w:val="24"/></w:rPr></w:style>'
    '<w:style w:type="paragraph" w:styleId="1"><w:name w:val="heading 1"/><w:basedOn w:val="a"/>'
    '<w:pPr><w:keepNext/><w:spacing w:before="480" w:after="360"/><w:ind w:firstLineChars="0" w:firstLine="0"/><w:jc w:val="center"/><w:outlineLvl w:val="0"/></w:pPr>'
    '<w:rPr><w:rFonts w:eastAsia="黑体"/><w:b/><w:sz w:val="32"/></w:rPr></w:style>'
    '<w:style w:type="paragraph" w:styleId="2"><w:name w:val="heading 2"/><w:basedOn w:val="a"/>'
    '<w:pPr><w:keepNext/><w:spacing w:before="240" w:after="240"/><w:ind w:firstLineChars="0" w:firstLine="0"/><w:jc w:val="left"/><w:outlineLvl w:val="1"/></w:pPr>'
    '<w:rPr><w:rFonts w:eastAsia="黑体"/><w:sz w:val="28"/></w:rPr></w:style>'
    '<w:style w:type="paragraph" w:styleId="3"><w:name w:val="heading 3"/><w:basedOn w:val="a"/>'
    '<w:pPr><w:keepNext/><w:ind w:firstLineChars="0" w:firstLine="0"/><w:outlineLvl w:val="2"/></w:pPr>'
    '<w:rPr><w:rFonts w:eastAsia="黑体"/><w:sz w:val="24"/></w:rPr></w:style>'
    '<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/></w:style>'
    '</w:styles>')


def run(text, rpr=""):
    return '<w:r>%s<w:t xml:space="preserve">%s</w:t></w:r>' % (
        "<w:rPr>%s</w:rPr>" % rpr if rpr else "", text)


def para(text, style=None, rpr="", ppr="", comment=None):
    p = "<w:p>"
    if style or ppr:
        p += "<w:pPr>%s%s</w:pPr>" % ('<w:pStyle w:val="%s"/>' % style if style else "", ppr)
    if comment is not None:
        p += '<w:commentRangeStart w:id="%d"/>' % comment
    p += run(text, rpr)
    if comment is not None:
        p += ('<w:commentRangeEnd w:id="%d"/><w:r><w:rPr><w:rStyle w:val="CommentReference"/>'
              '</w:rPr><w:commentReference w:id="%d"/></w:r>' % (comment, comment))
    return p + "</w:p>"


def cell(text, borders=""):
    tcpr = "<w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/>%s</w:tcPr>" % borders
    return "<w:tc>%s%s</w:tc>" % (tcpr, para(text, ppr='<w:jc w:val="center"/>'))


def table(rows, tblborders):
    out = ('<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/><w:jc w:val="center"/>'
           '<w:tblBorders>%s</w:tblBorders></w:tblPr><w:tblGrid>' % tblborders)
    out += '<w:gridCol w:w="2000"/>' * len(rows[0]) + "</w:tblGrid>"
    for r in rows:
        out += "<w:tr>" + "".join(cell(c) for c in r) + "</w:tr>"
    return out + "</w:tbl>"


BOX = "".join('<w:%s w:val="single" w:sz="4" w:space="0" w:color="auto"/>' % s
              for s in ("top", "left", "bottom", "right", "insideH", "insideV"))
THREE = ('<w:top w:val="single" w:sz="12" w:space="0" w:color="auto"/>'
         '<w:bottom w:val="single" w:sz="12" w:space="0" w:color="auto"/>')

SECT = ('<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1418" w:right="1418" '
        'w:bottom="1418" w:left="1701" w:header="851" w:footer="992" w:gutter="0"/></w:sectPr>')


def comment_xml(comments):
    out = DECL + "<w:comments %s>" % NS
    for cid, text in comments:
        out += ('<w:comment w:id="%d" w:author="教务处" w:date="2024-03-01T09:00:00Z" w:initials="JW">'
                '<w:p>%s</w:p></w:comment>' % (cid, run(text)))
    return out + "</w:comments>"


def package(path, body, comments=None):
    has_c = bool(comments)
    ct = (DECL + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
          '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
          '<Default Extension="xml" ContentType="application/xml"/>'
          '<Override PartName="/word/document.xml" ContentType="%sdocument.main+xml"/>'
          '<Override PartName="/word/styles.xml" ContentType="%sstyles+xml"/>' % (CT, CT))
    if has_c:
        ct += '<Override PartName="/word/comments.xml" ContentType="%scomments+xml"/>' % CT
    ct += "</Types>"
    rels = (DECL + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
            'relationships/styles" Target="styles.xml"/>')
    if has_c:
        rels += ('<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/'
                 '2006/relationships/comments" Target="comments.xml"/>')
    rels += "</Relationships>"
    pkg_rels = (DECL + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                'relationships/officeDocument" Target="word/document.xml"/></Relationships>')
    doc = DECL + "<w:document %s><w:body>%s%s</w:body></w:document>" % (NS, body, SECT)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", ct)
        z.writestr("_rels/.rels", pkg_rels)
        z.writestr("word/document.xml", doc)
        z.writestr("word/_rels/document.xml.rels", rels)
        z.writestr("word/styles.xml", STYLES)
        if has_c:
            z.writestr("word/comments.xml", comment_xml(comments))


REFS = [
    "[1] 王晓明, 李华. 数字化转型背景下的高校教学管理研究[J]. 中国高教研究, 2021, 37(5): 45-52.",
    "[2] 张伟.大数据时代的信息检索[M].北京:清华大学出版社,2019:12-30.",
    "[3] Smith J, Brown K. Deep learning for document analysis[J]. Pattern Recognition, 2020, 98: 107-115.",
    "[4] 陈刚. 基于深度学习的文本分类方法研究[D]. 南京: 东南大学, 2022.",
    "[5] 刘洋. 智能排版系统设计[C]//第十届全国计算机应用大会论文集. 北京: 科学出版社, 2018: 88-93.",
]

template_body = (
    para("摘要", comment=0) +
    para("本文以某高校为例，研究学位论文格式的自动检查与修正方法。") +
    para("第一章 绪论", style="1", comment=1) +
    para("1.1 研究背景", style="2", comment=2) +
    para("1.1.1 国内研究现状", style="3", comment=3) +
    para("随着信息技术的发展，论文格式检查的需求日益增长。", comment=4) +
    table([["项目", "数值"], ["样本数", "120"], ["准确率", "95%"]], THREE) +
    para("参考文献", comment=5) +
    "".join(para(r) for r in REFS[:3]) +
    para("致谢", comment=6) +
    para("感谢导师的悉心指导。")
)
template_comments = [
    (0, "摘要标题：黑体三号，加粗，居中，段前24磅，段后18磅。"),
    (1, "一级标题：黑体三号，加粗，居中，段前24磅，段后18磅，大纲级别1级。"),
    (2, "二级标题：黑体四号，左对齐，段前12磅，段后12磅，大纲级别2级。"),
    (3, "三级标题：黑体小四号，左对齐，大纲级别3级。"),
    (4, "正文：中文字体为宋体小四号，英文字体为Times New Roman，首行缩进2字符，行距固定值20磅，两端对齐。"),
    (5, "参考文献标题：黑体三号，居中。参考文献内容：宋体五号，悬挂缩进2字符，单倍行距。"),
    (6, "致谢标题：黑体三号，加粗，居中。页边距：上2.5cm，下2.5cm，左3cm，右2.5cm。"),
]

paper_body = (
    para("摘要") +
    para("本文研究学位论文格式检查方法,并给出实现.") +
    para("第一章 绪论", rpr='<w:rFonts w:eastAsia="宋体"/><w:sz w:val="28"/>') +
    para("1.1 研究背景") +
    para("随着信息技术的发展,论文格式检查的需求日益增长(见表1).") +
    table([["项目", "数值"], ["样本数", "120"], ["准确率", "95%"]], BOX) +
    para("参考文献") +
    "".join(para(r) for r in REFS) +
    para("致谢") +
    para("感谢导师的悉心指导。")
)

if __name__ == "__main__":
    package("sample_template.docx", template_body, template_comments)
    package("sample_paper.docx", paper_body)
