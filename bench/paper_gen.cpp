/*
 * Writes a synthetic Chinese thesis as a complete .docx package, so that the benchmarks have a
 * large, realistic input. DocumentWriter plans the outline first and then appends the main
 * document part to one string, from the cover to the closing section properties; free functions
 * and constants supply the other parts. write_paper gathers the parts in memory, records their
 * sizes and counts, and hands them to libzip. Text, formatting and ids are drawn from seeded
 * generators in call order, so one more or one fewer draw changes what follows it. The parts refer
 * to each other by literal style, relationship and comment ids, which must be kept in step by
 * hand.
 */
#include "paper_gen.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "xml/serialize.h"

namespace velmora::bench {

namespace {

// The Word 2010-2020 extension vocabularies every part of a current Word file declares.
#define WORD_EXT_NS \
  "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" " \
  "xmlns:w15=\"http://schemas.microsoft.com/office/word/2012/wordml\" " \
  "xmlns:w16cex=\"http://schemas.microsoft.com/office/word/2018/wordml/cex\" " \
  "xmlns:w16cid=\"http://schemas.microsoft.com/office/word/2016/wordml/cid\" " \
  "xmlns:w16=\"http://schemas.microsoft.com/office/word/2018/wordml\" " \
  "xmlns:w16sdtdh=\"http://schemas.microsoft.com/office/word/2020/wordml/sdtdatahash\" " \
  "xmlns:w16se=\"http://schemas.microsoft.com/office/word/2015/wordml/symex\" "

// Roughly the declarations Word 2019 writes on every WordprocessingML root.
const char* const ROOT_NS =
    "xmlns:wpc=\"http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas\" "
    "xmlns:cx=\"http://schemas.microsoft.com/office/drawing/2014/chartex\" "
    "xmlns:cx1=\"http://schemas.microsoft.com/office/drawing/2015/9/8/chartex\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:aink=\"http://schemas.microsoft.com/office/drawing/2016/ink\" "
    "xmlns:am3d=\"http://schemas.microsoft.com/office/drawing/2017/model3d\" "
    "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
    "xmlns:wp14=\"http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:w10=\"urn:schemas-microsoft-com:office:word\" "
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    WORD_EXT_NS
    "xmlns:wpg=\"http://schemas.microsoft.com/office/word/2010/wordprocessingGroup\" "
    "xmlns:wpi=\"http://schemas.microsoft.com/office/word/2010/wordprocessingInk\" "
    "xmlns:wne=\"http://schemas.microsoft.com/office/word/2006/wordml\" "
    "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
    "mc:Ignorable=\"w14 w15 w16se w16cid w16 w16cex w16sdtdh wp14\"";

// Opens the parts that are assembled in code. The constant parts further down carry the same line
// inside their own text, so a change here does not reach them.
const char* const XML_DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// zh_number indexes this with n - 1 and also reads the tens digit from it, so the entries must
// stay in counting order from one to ten.
const char* const CHAPTER_NUMERALS[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};

// plan() cycles through these by chapter index, so a longer paged paper repeats them: a ninth
// chapter takes index 8 % 8 = 0 and is titled like the first.
const char* const CHAPTER_TITLES[] = {
    "绪论",         "相关理论与技术基础", "系统需求分析",   "系统总体设计",
    "关键算法设计", "系统实现与部署",     "实验与结果分析", "总结与展望"};

const char* const SECTION_TITLES[] = {
    "研究背景与意义", "国内外研究现状", "主要研究内容",     "论文组织结构",   "问题定义",
    "模型总体框架",   "特征提取模块",   "注意力机制设计",   "损失函数设计",   "数据集构建",
    "评价指标",       "实验环境与参数", "对比实验",         "消融实验",       "可视化分析",
    "功能需求",       "非功能需求",     "数据库设计",       "接口设计",       "模块划分",
    "性能优化",       "部署方案",       "测试用例设计",     "误差来源分析",   "本章小结",
    "训练策略",       "推理加速",       "鲁棒性分析",       "参数敏感性分析", "工程实践中的问题"};

// Every character here, punctuation included, must take three bytes in UTF-8. zh_text_runs and
// text_paragraph cut this text at multiples of three bytes, so one ASCII digit or letter in a
// sentence could make a cut land inside a character and leave invalid XML.
const char* const ZH_SENTENCES[] = {
    "近年来，随着深度学习技术的快速发展，基于卷积神经网络的图像分割方法在医学影像分析领域取得了显著进展。",
    "然而，现有方法在处理边界模糊、对比度较低的目标区域时仍然存在分割精度不足的问题。",
    "为此，本文提出了一种融合多尺度特征与通道注意力机制的分割网络，以提升模型对细小结构的感知能力。",
    "实验结果表明，所提方法在公开数据集上的平均交并比较基线模型提高了约三个百分点。",
    "在数据预处理阶段，首先对原始图像进行灰度归一化和随机裁剪，然后采用水平翻转与旋转进行数据增强。",
    "该模块由编码器、解码器以及跳跃连接三部分组成，其中编码器负责逐级提取语义特征。",
    "为了降低计算开销，本文在解码阶段采用深度可分离卷积替代标准卷积，使参数量减少了近一半。",
    "表中数据显示，随着训练轮数的增加，验证集上的损失逐渐收敛，模型未出现明显的过拟合现象。",
    "与传统的基于阈值或区域生长的方法相比，数据驱动的方法能够自动学习更具判别性的特征表示。",
    "本系统采用前后端分离的架构，前端负责交互与展示，后端提供统一的数据接口与任务调度服务。",
    "考虑到实际部署环境的算力限制，需要在精度与推理速度之间取得合理的平衡。",
    "此外，本文还对不同超参数设置下模型的表现进行了系统的比较，并给出了参数选择的建议。",
    "从图中可以看出，引入注意力机制后，模型对病灶区域的响应更加集中，背景噪声得到了有效抑制。",
    "综上所述，本章从理论与实现两个层面介绍了所提方法的设计思路，为后续实验奠定了基础。",
    "需要指出的是，由于标注数据有限，模型在部分罕见类别上的泛化能力仍有待进一步验证。",
    "在消融实验中，依次移除多尺度融合模块和注意力模块，以评估各组成部分对最终性能的贡献。"};

// The text is stored unescaped: "R&D" depends on text_elem to escape its ampersand. body_runs puts
// a space on both sides of a phrase, which makes its run one with preserved edge spaces.
const char* const EN_PHRASES[] = {
    "U-Net",       "ResNet-50",          "Transformer",     "Vision Transformer (ViT)",
    "Adam",        "batch normalization", "Dice coefficient", "mean Intersection over Union",
    "PyTorch 2.1", "CUDA 12.1",           "Grad-CAM",        "Focal Loss",
    "R&D",         "RESTful API",         "Docker",          "learning rate = 1e-4",
    "ImageNet",    "F1-score",            "SGD",             "skip connection"};

const char* const ZH_SURNAMES[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "周", "吴",
                                   "徐", "孙", "马", "朱", "胡", "郭", "何", "林", "罗", "高"};
const char* const ZH_GIVEN[] = {"伟", "芳", "娜", "敏", "静", "强", "磊", "洋", "艳", "勇",
                                "军", "杰", "涛", "明", "超", "秀英", "建华", "志强", "晓东", "海燕"};
const char* const EN_SURNAMES[] = {"Smith", "Johnson", "Brown", "Zhang", "Wang", "Li",
                                   "Chen", "Ronneberger", "He", "Vaswani", "Dosovitskiy", "Long"};
// Titles, authors and the like must hold no '[', because references() takes the first one after
// the entry number for the type mark such as [J] and splits the entry there.
const char* const ZH_TITLES[] = {
    "基于深度学习的医学图像分割方法研究综述", "多尺度特征融合的遥感影像目标检测",
    "注意力机制在语义分割中的应用",           "轻量化卷积神经网络设计方法",
    "面向边缘计算的模型压缩技术研究",         "基于图神经网络的推荐算法"};
const char* const EN_TITLES[] = {
    "Deep residual learning for image recognition",
    "U-Net: convolutional networks for biomedical image segmentation",
    "Attention is all you need",
    "An image is worth 16x16 words: transformers for image recognition at scale",
    "Fully convolutional networks for semantic segmentation",
    "Focal loss for dense object detection"};
const char* const ZH_JOURNALS[] = {"计算机学报", "软件学报", "自动化学报", "中国图象图形学报",
                                   "电子学报", "计算机研究与发展"};
const char* const EN_VENUES[] = {
    "Proceedings of the IEEE Conference on Computer Vision and Pattern Recognition",
    "Advances in Neural Information Processing Systems",
    "International Conference on Medical Image Computing and Computer-Assisted Intervention",
    "Proceedings of the IEEE International Conference on Computer Vision"};

// Indexed by column number, so it needs at least as many entries as the widest table has columns.
// table() draws at most seven and so reads up to index 6.
const char* const TABLE_HEADS[] = {"模型", "准确率/%", "召回率/%", "F1", "mIoU/%",
                                   "参数量/M", "推理时间/ms", "备注"};
const char* const TABLE_MODELS[] = {"FCN-8s", "U-Net", "DeepLabV3+", "Attention U-Net",
                                    "TransUNet", "Swin-UNet", "本文方法", "本文方法（无注意力）"};

// Rule comments as schools write them into templates.
const char* const RULE_COMMENTS[] = {
    "一级标题：黑体三号，加粗，居中，段前24磅，段后18磅，大纲级别1级",
    "二级标题：黑体四号，左对齐，段前12磅，段后6磅，大纲级别2级",
    "三级标题：黑体小四号，左对齐，大纲级别3级",
    "正文：宋体小四号，英文Times New Roman，首行缩进2字符，行距固定值20磅",
    "参考文献：黑体三号居中；参考文献内容：宋体五号，英文Times New Roman，悬挂缩进2字符",
    "页边距：上2.5cm，下2.5cm，左3cm，右2.5cm，页眉1.5cm，页脚1.75cm"};

// A small pool of revision ids, reused at random across paragraphs, runs and rows, so that the
// same attribute values recur throughout the document.
const char* const RSIDS[] = {"00B13BA6", "003D1664", "00A815D8", "000E4F3B", "00546F82",
                             "00E872AD", "005535FE", "005B5352", "00FF3949", "003B4BB8",
                             "00244132", "00C7D2E1", "0071A9F0", "004E6B2C", "009D3A57"};

// Takes the array by reference, so the length comes from its type at compile time; passing a
// pointer does not compile instead of giving a wrong count.
template <typename T, std::size_t N>
constexpr std::size_t count_of(const T (&)[N]) {
  return N;
}

// Maps mt19937 output to ranges with a plain modulo. The standard fixes the engine's sequence for
// a seed but not the results of its distribution classes, so below() gives the same series of
// values with any standard library. The slight bias of the modulo does not matter for choosing
// filler text.
class Rng {
 public:
  explicit Rng(unsigned seed) : g_(seed) {}
  // Gives 0 to n - 1. n must be positive: zero would divide by zero, and a negative n would turn
  // into a huge unsigned divisor.
  int below(int n) { return static_cast<int>(g_() % static_cast<unsigned>(n)); }
  // Both ends are included: between(4, 7) is 4 + below(4), so 4, 5, 6 or 7. hi must not be less
  // than lo, or below() gets a range that is not positive.
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  // chance(30) holds for the draws 0 to 29 out of 0 to 99. It uses up a draw whatever the
  // percentage, even 0 or 100.
  bool chance(int percent) { return below(100) < percent; }
  // Returns a reference into the array, not a copy. That suits the constant tables it is used on,
  // which live as long as the program.
  template <typename T, std::size_t N>
  const T& pick(const T (&a)[N]) {
    return a[below(static_cast<int>(N))];
  }
  std::uint32_t next() { return g_(); }

 private:
  std::mt19937 g_;
};

// Pads to eight upper-case digits, so 0x1A becomes "0000001A"; with the closing zero byte that
// exactly fills the nine-byte buffer.
std::string hex8(std::uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

// One entry of the outline, read twice: contents() lists it and heading_paragraph() writes it into
// the body. The bookmark name ties the two together, so both must use the same entry.
struct Heading {
  // Runs from 1 to 3 and doubles as part of a style id: heading_paragraph() uses "1" to "3" as it
  // stands, and contents() appends a 1 to get "11" to "31".
  int level;
  std::string number;  // "第一章", "1.2", "1.2.3"; "" for unnumbered headings
  std::string title;
  std::string bookmark;
  int comment = -1;  // index of the rule comment anchored on it
};

// Builds word/document.xml; counts what it wrote.
class DocumentWriter {
 public:
  // `pages` 0: the run-heavy paper of fixed size; otherwise a text-heavy one of about that many
  // pages.
  explicit DocumentWriter(unsigned seed, int pages = 0) : rng_(seed), pages_(pages) {
    // Only spares the string repeated regrowth; the text may still outgrow it. A paged paper of
    // 100 pages reserves 200,000 bytes plus 1 MiB, 1,248,576 in all, while the paper of fixed size
    // reserves 12 MiB. The 2000 bytes a page sit a little above the 1780 that paged_chapters()
    // aims for.
    out_.reserve(pages > 0 ? static_cast<std::size_t>(pages) * 2000 + (1u << 20) : 12u << 20);
  }

  // Good for one call per object: it moves the text out at the end and resets neither the outline
  // nor the counters. plan() must run before the rest because the cover, the contents and the back
  // matter all read the outline. It fills in just the five counts known here; write_paper adds the
  // sizes and the others to the same struct.
  std::string build(PaperStats& st) {
    out_ += XML_DECL;
    out_ += "<w:document ";
    out_ += ROOT_NS;
    out_ += "><w:body>";
    plan();
    cover_and_abstracts();
    contents();
    chapters();
    references();
    acknowledgements();
    final_section();
    out_ += "</w:body></w:document>";
    st.paragraphs = paragraphs_;
    st.tables = tables_;
    // Counts outline entries, so both abstracts, the reference list and the acknowledgements are
    // included. The title above the contents is no outline entry and is left out.
    st.headings = static_cast<int>(outline_.size());
    st.figures = figures_;
    st.references = references_;
    return std::move(out_);
  }

 private:
  // --- low-level pieces ---

  const char* rsid() { return rng_.pick(RSIDS); }

  // Writes just the opening tag; the caller must add its properties first, then its content, then
  // the closing tag. Table cells, contents entries and empty paragraphs come through here too, so
  // the paragraph count covers them as well as the running text.
  void open_p() {
    ++paragraphs_;
    out_ += "<w:p w14:paraId=\"";
    // The top bit is cleared because Word requires paragraph ids below 0x80000000; the same mask
    // is used wherever such an id is drawn.
    out_ += hex8(rng_.next() & 0x7FFFFFFFu);
    out_ += "\" w14:textId=\"77777777\" w:rsidR=\"";
    out_ += rsid();
    // Each literal from here on starts with the quote that closes the value before it, so this
    // optional attribute can be left out without upsetting the tag.
    if (rng_.chance(30)) {
      out_ += "\" w:rsidRPr=\"";
      out_ += rsid();
    }
    out_ += "\" w:rsidRDefault=\"";
    out_ += rsid();
    out_ += "\" w:rsidP=\"";
    out_ += rsid();
    out_ += "\">";
  }

  void text_elem(std::string_view text) {
    // Word drops spaces at either end of a text element unless it is marked as preserved. Phrases
    // such as " U-Net " and the lone space between a heading's number and its title would
    // otherwise run into their neighbours.
    bool edge_space = !text.empty() && (text.front() == ' ' || text.back() == ' ');
    out_ += edge_space ? "<w:t xml:space=\"preserve\">" : "<w:t>";
    xml::escape_text(out_, text);
    out_ += "</w:t>";
  }

  // rpr is ready-made markup and is copied as it stands, while text is plain and gets escaped.
  // Swapping the two would show tags as text. An empty rpr leaves the properties element out
  // altogether.
  void run(std::string_view rpr, std::string_view text) {
    out_ += "<w:r";
    if (rng_.chance(40)) {
      out_ += " w:rsidRPr=\"";
      out_ += rsid();
      out_ += "\"";
    }
    out_ += ">";
    if (!rpr.empty()) {
      out_ += "<w:rPr>";
      out_ += rpr;
      out_ += "</w:rPr>";
    }
    text_elem(text);
    out_ += "</w:r>";
  }

  // Picks one of four equally likely looks for body text: a bare font hint, two ways of naming the
  // font directly with size 24, and no direct formatting at all. Sizes count half points, so 24 is
  // 12 point.
  std::string zh_rpr() {
    switch (rng_.below(4)) {
      case 0: return "<w:rFonts w:hint=\"eastAsia\"/>";
      case 1:
        return "<w:rFonts w:ascii=\"宋体\" w:hAnsi=\"宋体\" w:hint=\"eastAsia\"/><w:sz w:val=\"24\"/>"
               "<w:szCs w:val=\"24\"/>";
      case 2:
        return "<w:rFonts w:ascii=\"宋体\" w:eastAsia=\"宋体\" w:hAnsi=\"宋体\"/><w:kern w:val=\"0\"/>"
               "<w:sz w:val=\"24\"/><w:lang w:eastAsia=\"zh-CN\"/>";
      default: return "";
    }
  }

  // Draws twice per call, for italics and for size, so neighbouring English runs may differ. The
  // pieces are appended in the order in which the schema wants run properties: fonts, italics,
  // size.
  std::string en_rpr() {
    std::string r =
        "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:cs=\"Times New Roman\"/>";
    if (rng_.chance(20)) r += "<w:i/><w:iCs/>";
    if (rng_.chance(50)) r += "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/>";
    return r;
  }

  // Word splits long text at revision and proofing boundaries; so do we.
  void zh_text_runs(std::string_view sentence) {
    // Drawn once and used for both halves, so a split gives two runs with identical properties, as
    // opposed to a visible change of format within the sentence.
    const std::string rpr = zh_rpr();
    // size() counts bytes, so more than 60 means more than twenty characters. Long sentences are
    // split six times out of ten.
    if (sentence.size() > 60 && rng_.chance(60)) {
      // Cut at a character boundary: the sentences are all three-byte CJK.
      std::size_t cut = (sentence.size() / 2) / 3 * 3;
      // A sentence of 147 bytes, or 49 characters, has its middle at byte 73; dividing by three
      // and multiplying back gives 72, so 24 characters go into the first run and 25 into the
      // second.
      run(rpr, sentence.substr(0, cut));
      run(rpr, sentence.substr(cut));
    } else {
      run(rpr, sentence);
    }
  }

  void body_runs(int segments) {
    for (int i = 0; i < segments; ++i) {
      zh_text_runs(rng_.pick(ZH_SENTENCES));
      // One draw decides what follows the sentence: 0 to 2 an English phrase, 3 and 4 a citation,
      // 5 a bold term, 6 a formula, 7 a percentage. For 8 and 9 nothing is added, so about one
      // sentence in five is followed directly by the next.
      int kind = rng_.below(10);
      if (kind < 3) {
        // Kept in a variable because the start and end marks must appear together; a second draw
        // for the end could leave one of them without its partner.
        bool proof = rng_.chance(50);
        if (proof) out_ += "<w:proofErr w:type=\"spellStart\"/>";
        run(en_rpr(), std::string(" ") + rng_.pick(EN_PHRASES) + " ");
        if (proof) out_ += "<w:proofErr w:type=\"spellEnd\"/>";
      } else if (kind < 5) {
        // Gives "[12]" or, three times in ten, a range such as "[12-14]". The highest number
        // possible is 62, well within the 240 entries that references() writes, so each citation
        // has an entry to point to.
        int n = rng_.between(1, 60);
        std::string cite = "[" + std::to_string(n) + (rng_.chance(30) ? "-" + std::to_string(n + 2) : "") + "]";
        run("<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\"/>"
            "<w:vertAlign w:val=\"superscript\"/>",
            cite);
      } else if (kind == 5) {
        run("<w:rFonts w:hint=\"eastAsia\"/><w:b/><w:bCs/>", "关键步骤");
      } else if (kind == 6) {
        // An inline formula, as Word's equation editor writes it.
        out_ += "<m:oMath><m:r><w:rPr><w:rFonts w:ascii=\"Cambria Math\" w:hAnsi=\"Cambria Math\"/>"
                "</w:rPr><m:t>L=</m:t></m:r><m:f><m:fPr><m:ctrlPr><w:rPr><w:rFonts w:ascii=\"Cambria "
                "Math\" w:hAnsi=\"Cambria Math\"/><w:i/></w:rPr></m:ctrlPr></m:fPr><m:num><m:r><m:t>1"
                "</m:t></m:r></m:num><m:den><m:r><m:t>N</m:t></m:r></m:den></m:f></m:oMath>";
      } else if (kind == 7) {
        char num[32];
        // Builds figures from 60.0% to 99.9%: draws of 87 and 4 give "87.4%".
        std::snprintf(num, sizeof num, "%d.%d%%", rng_.between(60, 99), rng_.between(0, 9));
        run(en_rpr(), num);
      }
    }
  }

  // Writes varied direct formatting for one body paragraph. The optional pieces come in the order
  // the schema sets for paragraph properties, from the style through spacing and indent to the run
  // properties, so a new piece has to go in at its proper place and not simply at the end.
  void body_ppr() {
    out_ += "<w:pPr>";
    if (rng_.chance(10)) out_ += "<w:pStyle w:val=\"a\"/>";
    if (rng_.chance(15)) out_ += "<w:widowControl/>";
    if (rng_.chance(10)) out_ += "<w:adjustRightInd w:val=\"0\"/><w:snapToGrid w:val=\"0\"/>";
    // An exact line of 400 is 20 points, in twentieths of a point, while 360 with the auto rule
    // means one and a half lines. The rule comment for body text asks for a fixed 20 points, so
    // about a third of these paragraphs depart from it and give a checker something to report.
    switch (rng_.below(3)) {
      case 0: out_ += "<w:spacing w:line=\"400\" w:lineRule=\"exact\"/>"; break;
      case 1: out_ += "<w:spacing w:line=\"360\" w:lineRule=\"auto\"/>"; break;
      default: out_ += "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"400\" w:lineRule=\"exact\"/>";
    }
    // Two characters of indent, stated twice: 200 in hundredths of a character, and 480 twentieths
    // of a point, which is 24 points or two characters of 12 point. Word goes by the character
    // value when both are present.
    out_ += "<w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/>";
    if (rng_.chance(40)) out_ += "<w:jc w:val=\"both\"/>";
    if (rng_.chance(50)) out_ += "<w:rPr><w:rFonts w:hint=\"eastAsia\"/></w:rPr>";
    out_ += "</w:pPr>";
  }

  void body_paragraph() {
    open_p();
    body_ppr();
    // Leaves a rendered-page mark in every fourteenth paragraph written by this method. The
    // counter runs on across headings and chapters, and paragraphs written in other ways do not
    // advance it.
    if (++since_page_ >= 14) {
      since_page_ = 0;
      out_ += "<w:r><w:lastRenderedPageBreak/></w:r>";
    }
    body_runs(rng_.between(3, 6));
    out_ += "</w:p>";
  }

  // With empty text no run is written and rpr is ignored, which is how table() gets the blank
  // paragraph below each table. An empty ppr likewise leaves out the properties element.
  void simple_paragraph(std::string_view ppr, std::string_view rpr, std::string_view text) {
    open_p();
    if (!ppr.empty()) {
      out_ += "<w:pPr>";
      out_ += ppr;
      out_ += "</w:pPr>";
    }
    if (!text.empty()) run(rpr, text);
    out_ += "</w:p>";
  }

  // The visible anchor of a comment. It belongs right after the end of the commented range and
  // must carry the same id, and that id must exist in the comments part, where ids are the indexes
  // of RULE_COMMENTS.
  void comment_ref(int id) {
    out_ += "<w:r><w:rPr><w:rStyle w:val=\"ab\"/></w:rPr><w:commentReference w:id=\"";
    out_ += std::to_string(id);
    out_ += "\"/></w:r>";
  }

  void heading_paragraph(const Heading& h) {
    open_p();
    out_ += "<w:pPr><w:pStyle w:val=\"";
    out_ += std::to_string(h.level);
    out_ += "\"/>";
    // Repeats as direct formatting the 24 points before and 18 points after that style "1" already
    // sets, in twentieths of a point, and starts each chapter on a new page.
    if (h.level == 1) out_ += "<w:pageBreakBefore/><w:spacing w:before=\"480\" w:after=\"360\"/>";
    if (h.level == 1 && h.number.empty()) out_ += "<w:jc w:val=\"center\"/>";
    out_ += "</w:pPr>";
    // The numeric id pairs the start mark with the end mark and must be unique in the document,
    // hence a counter that is never reset. Links do not use it; they go by the bookmark name.
    int bid = bookmark_id_++;
    out_ += "<w:bookmarkStart w:id=\"" + std::to_string(bid) + "\" w:name=\"" + h.bookmark + "\"/>";
    if (h.comment >= 0) out_ += "<w:commentRangeStart w:id=\"" + std::to_string(h.comment) + "\"/>";
    const std::string hint = "<w:rFonts w:hint=\"eastAsia\"/>";
    if (!h.number.empty()) {
      // Number, space and title become three runs, which together read the same as the entry that
      // contents() builds. The East Asian hint is for chapter numbers, which are Chinese text;
      // numbers such as "1.2" are plain digits and do without it.
      run(h.level == 1 ? hint : "", h.number);
      run("", " ");
    }
    run(hint, h.title);
    if (h.comment >= 0) {
      out_ += "<w:commentRangeEnd w:id=\"" + std::to_string(h.comment) + "\"/>";
      comment_ref(h.comment);
    }
    out_ += "<w:bookmarkEnd w:id=\"" + std::to_string(bid) + "\"/></w:p>";
  }

  // --- structure ---

  // The outline comes first so that the contents field can list it.
  void plan() {
    // Counts up by one per heading, so each bookmark name is distinct even where two sections draw
    // the same title. Uniqueness matters because the contents entries link by this name.
    int toc = 156377260;
    auto add = [&](int level, std::string number, std::string title) {
      outline_.push_back({level, std::move(number), std::move(title), "_Toc" + std::to_string(toc++)});
    };
    add(1, "", "摘要");
    add(1, "", "Abstract");
    // About 375 pages a chapter in a paged paper.
    const int chapters = pages_ > 0 ? std::max(8, (pages_ + 374) / 375) : 8;
    // The count above rounds up and has a floor of eight: 3000 pages give 3374 / 375 = 8 chapters,
    // 3001 give 3375 / 375 = 9. Any paper of up to 3000 pages therefore has eight chapters, and
    // fewer pages just mean less text in each.
    for (int c = 0; c < chapters; ++c) {
      add(1, "第" + zh_number(c + 1) + "章", CHAPTER_TITLES[c % count_of(CHAPTER_TITLES)]);
      int sections = rng_.between(4, 6);
      for (int s = 1; s <= sections; ++s) {
        add(2, std::to_string(c + 1) + "." + std::to_string(s), rng_.pick(SECTION_TITLES));
        // At least two subsections follow every section, so no section is ever a leaf of the
        // outline: the leaf tests in the chapter writers pick out exactly the third-level
        // headings.
        int subs = rng_.between(2, 4);
        for (int u = 1; u <= subs; ++u)
          add(3, std::to_string(c + 1) + "." + std::to_string(s) + "." + std::to_string(u),
              rng_.pick(SECTION_TITLES));
      }
    }
    // Position matters at both ends of the outline. references() takes the last entry but one and
    // acknowledgements() the last, while the two abstracts must stay at indexes 0 and 1 because
    // the chapter loops start at 2. The empty numbers also tell those loops where the back matter
    // begins.
    add(1, "", "参考文献");
    add(1, "", "致谢");
    // Rule comments on the first heading of each level, the first body text and the list.
    for (auto& h : outline_) {
      // The abstracts have no number and are passed over, so comment 0 lands on the first chapter.
      // Each slot of first_comment_ holds -1 until its level has been served, which keeps later
      // headings of that level free of comments; 1.1 gets comment 1 and 1.1.1 gets comment 2.
      if (h.level == 1 && !h.number.empty() && h.comment < 0 && first_comment_[0] < 0)
        h.comment = first_comment_[0] = 0;
      if (h.level == 2 && first_comment_[1] < 0) h.comment = first_comment_[1] = 1;
      if (h.level == 3 && first_comment_[2] < 0) h.comment = first_comment_[2] = 2;
      if (h.title == "参考文献") h.comment = 4;
    }
  }

  void cover_and_abstracts() {
    simple_paragraph("<w:spacing w:before=\"1200\"/><w:jc w:val=\"center\"/>",
                     "<w:rFonts w:ascii=\"黑体\" w:eastAsia=\"黑体\" w:hAnsi=\"黑体\" w:hint=\"eastAsia\"/>"
                     "<w:b/><w:sz w:val=\"44\"/><w:szCs w:val=\"44\"/>",
                     "基于多尺度注意力网络的医学图像分割方法研究");
    for (const char* line : {"学    院：计算机科学与工程学院", "专    业：计算机科学与技术",
                             "学生姓名：王晓东", "指导教师：李建华 教授"})
      simple_paragraph("<w:jc w:val=\"center\"/>", "<w:rFonts w:hint=\"eastAsia\"/><w:sz w:val=\"30\"/>",
                       line);
    heading_paragraph(outline_[0]);
    for (int i = 0; i < 4; ++i) body_paragraph();
    simple_paragraph("", "<w:rFonts w:ascii=\"黑体\" w:eastAsia=\"黑体\" w:hint=\"eastAsia\"/><w:b/>",
                     "关键词：图像分割；注意力机制；多尺度特征；深度学习");
    heading_paragraph(outline_[1]);
    for (int i = 0; i < 4; ++i) {
      // One paragraph of four English runs, each with its own phrase and its own draw of
      // formatting. The trailing space of each sentence separates it from the next run, and the
      // ampersand in it is escaped on the way out.
      open_p();
      out_ += "<w:pPr><w:spacing w:line=\"400\" w:lineRule=\"exact\"/><w:ind w:firstLine=\"480\"/>"
              "<w:jc w:val=\"both\"/></w:pPr>";
      for (int k = 0; k < 4; ++k)
        run(en_rpr(), std::string("In recent years, methods built on ") + rng_.pick(EN_PHRASES) +
                          " have improved segmentation quality & robustness considerably. ");
      out_ += "</w:p>";
    }
    simple_paragraph("", en_rpr() + "<w:b/>",
                     "Key words: image segmentation; attention mechanism; multi-scale feature");
    // The front matter is its own section, numbered in Roman numerals.
    open_p();
    // Section properties inside a paragraph close the section that ends there, so these cover the
    // cover page and both abstracts. The page is A4, and the margins in twentieths of a point come
    // to 2.5 cm, 3 cm on the left, 1.5 cm for the header and 1.75 cm for the footer, as the last
    // rule comment demands. The header and footer ids must exist in DOCUMENT_RELS.
    out_ += "<w:pPr><w:sectPr w:rsidR=\"00244132\" w:rsidSect=\"005B5352\">"
            "<w:headerReference w:type=\"default\" r:id=\"rId5\"/>"
            "<w:footerReference w:type=\"default\" r:id=\"rId6\"/>"
            "<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1418\" w:right=\"1418\" "
            "w:bottom=\"1418\" w:left=\"1701\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/>"
            "<w:pgNumType w:fmt=\"upperRoman\" w:start=\"1\"/><w:cols w:space=\"425\"/>"
            "<w:docGrid w:type=\"lines\" w:linePitch=\"312\"/></w:sectPr></w:pPr></w:p>";
  }

  // Writes the table of contents as one field that spans many paragraphs: it opens in the first
  // entry, its stored result is the list of links, and it closes in a paragraph of its own. Within
  // each entry a smaller page-reference field opens and closes completely, so the fields nest
  // properly.
  void contents() {
    simple_paragraph("<w:pStyle w:val=\"TOC\"/><w:jc w:val=\"center\"/>", "<w:rFonts w:hint=\"eastAsia\"/>",
                     "目  录");
    bool first = true;
    // Page numbers are invented, not measured: nine pages are added after a first-level entry and
    // two after the others. The list starts 1, 10, 19 for the abstracts and chapter one, then 28
    // for 1.1 and 30 for 1.1.1.
    int page = 1;
    for (const auto& h : outline_) {
      open_p();
      out_ += "<w:pPr><w:pStyle w:val=\"" + std::to_string(h.level) + "1\"/><w:tabs><w:tab "
              "w:val=\"right\" w:leader=\"dot\" w:pos=\"8296\"/></w:tabs><w:rPr><w:noProof/></w:rPr></w:pPr>";
      // The field has to begin inside a paragraph, so its opening runs go into the first entry and
      // the flag keeps them out of the rest.
      if (first) {
        out_ += "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\">"
                " TOC \\o &quot;1-3&quot; \\h \\z \\u </w:instrText></w:r><w:r><w:fldChar "
                "w:fldCharType=\"separate\"/></w:r>";
        first = false;
      }
      out_ += "<w:hyperlink w:anchor=\"" + h.bookmark + "\" w:history=\"1\">";
      out_ += "<w:r><w:rPr><w:rStyle w:val=\"aa\"/><w:noProof/></w:rPr>";
      text_elem(h.number.empty() ? h.title : h.number + " " + h.title);
      out_ += "</w:r><w:r><w:rPr><w:noProof/><w:webHidden/></w:rPr><w:tab/></w:r>"
              "<w:r><w:rPr><w:noProof/><w:webHidden/></w:rPr><w:fldChar w:fldCharType=\"begin\"/></w:r>"
              "<w:r><w:rPr><w:noProof/><w:webHidden/></w:rPr><w:instrText xml:space=\"preserve\"> PAGEREF " +
              h.bookmark + " \\h </w:instrText></w:r><w:r><w:rPr><w:noProof/><w:webHidden/></w:rPr>"
              "<w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:rPr><w:noProof/><w:webHidden/></w:rPr>"
              "<w:t>" + std::to_string(page) + "</w:t></w:r><w:r><w:rPr><w:noProof/><w:webHidden/></w:rPr>"
              "<w:fldChar w:fldCharType=\"end\"/></w:r></w:hyperlink></w:p>";
      page += h.level == 1 ? 9 : 2;
    }
    open_p();
    // Ends the field opened in the first entry. Without it the chapters that follow would count as
    // part of the contents field.
    out_ += "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>";
  }

  void figure(int chapter) {
    ++figures_;
    // Drawing ids start at 101 and follow the figure count, so each figure has its own.
    int id = 100 + figures_;
    // Sizes are in EMU, of which 36,000 make a millimetre. Widths run from 10 cm in steps of 1 mm
    // to 13.9 cm, heights from 6 cm to 8.9 cm.
    long cx = 3600000 + 36000L * rng_.below(40), cy = 2160000 + 36000L * rng_.below(30);
    // Built once because the inline frame and the picture's own shape must state the same size.
    // Every figure shows the same embedded image through rId8; just the size and the caption vary.
    std::string ext = "cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"";
    open_p();
    out_ += "<w:pPr><w:keepNext/><w:spacing w:before=\"120\"/><w:ind w:firstLineChars=\"0\" "
            "w:firstLine=\"0\"/><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:noProof/></w:rPr>"
            "<w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" wp14:anchorId=\"" +
            hex8(rng_.next() & 0x7FFFFFFFu) + "\" wp14:editId=\"" + hex8(rng_.next() & 0x7FFFFFFFu) +
            "\"><wp:extent " + ext + "/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>"
            "<wp:docPr id=\"" + std::to_string(id) + "\" name=\"图片 " + std::to_string(id) + "\"/>"
            "<wp:cNvGraphicFramePr><a:graphicFrameLocks "
            "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" noChangeAspect=\"1\"/>"
            "</wp:cNvGraphicFramePr><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
            "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
            "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr>"
            "<pic:cNvPr id=\"" + std::to_string(id) + "\" name=\"image1.png\"/><pic:cNvPicPr/></pic:nvPicPr>"
            "<pic:blipFill><a:blip r:embed=\"rId8\"><a:extLst><a:ext uri=\"{28A0092B-C50C-407E-A947-70E740481C1C}\">"
            "<a14:useLocalDpi xmlns:a14=\"http://schemas.microsoft.com/office/drawing/2010/main\" val=\"0\"/>"
            "</a:ext></a:extLst></a:blip><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr>"
            "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext " + ext + "/></a:xfrm><a:prstGeom prst=\"rect\">"
            "<a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline>"
            "</w:drawing></w:r></w:p>";
    simple_paragraph("<w:pStyle w:val=\"a7\"/><w:jc w:val=\"center\"/>", "<w:rFonts w:hint=\"eastAsia\"/>",
                     "图" + std::to_string(chapter) + "." + std::to_string(++figure_in_chapter_) + " " +
                         rng_.pick(SECTION_TITLES) + "示意图");
  }

  // Writes one complete cell. borders is ready-made markup, while text is escaped by run(). A cell
  // must hold at least one paragraph, so one is written even when text is empty, and it adds to
  // the paragraph count.
  void cell(int width, std::string_view borders, std::string_view text, bool head, int span = 1,
            std::string_view vmerge = {}) {
    out_ += "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(width) + "\" w:type=\"dxa\"/>";
    if (span > 1) out_ += "<w:gridSpan w:val=\"" + std::to_string(span) + "\"/>";
    if (!vmerge.empty()) out_ += "<w:vMerge" + std::string(vmerge) + "/>";
    if (!borders.empty()) {
      out_ += "<w:tcBorders>";
      out_ += borders;
      out_ += "</w:tcBorders>";
    }
    if (rng_.chance(50)) out_ += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"auto\"/>";
    out_ += "<w:vAlign w:val=\"center\"/></w:tcPr>";
    open_p();
    // The zero indent is needed because the default paragraph style indents the first line by two
    // characters, which would push centred cell text off the middle.
    out_ += "<w:pPr><w:spacing w:line=\"240\" w:lineRule=\"auto\"/><w:ind w:firstLineChars=\"0\" "
            "w:firstLine=\"0\"/><w:jc w:val=\"center\"/><w:rPr><w:sz w:val=\"21\"/></w:rPr></w:pPr>";
    if (!text.empty()) {
      std::string rpr = head ? "<w:rFonts w:hint=\"eastAsia\"/><w:b/><w:sz w:val=\"21\"/><w:szCs w:val=\"21\"/>"
                             : "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\"/>"
                               "<w:sz w:val=\"21\"/><w:szCs w:val=\"21\"/>";
      run(rpr, text);
    }
    out_ += "</w:p></w:tc>";
  }

  void table(int chapter) {
    // The loop at the end of chapters() waits for this count to reach its quota, so it has to go
    // up on every call or that loop would not end.
    ++tables_;
    // The caption stands above the table and is kept with the next paragraph, so that a page break
    // does not part them. Figures have it the other way round, with the picture kept with the
    // caption below.
    simple_paragraph("<w:pStyle w:val=\"a7\"/><w:keepNext/><w:jc w:val=\"center\"/>",
                     "<w:rFonts w:hint=\"eastAsia\"/>",
                     "表" + std::to_string(chapter) + "." + std::to_string(++table_in_chapter_) + " " +
                         rng_.pick(SECTION_TITLES) + "结果对比");
    const int cols = rng_.between(4, 7), rows = rng_.between(6, 14);
    // Whole-number division may lose a few units: five columns get 1659 each, 8295 of 8296 in
    // total.
    const int width = 8296 / cols;
    const bool three_line = rng_.chance(70);
    // Seven tables in ten are three-line tables; of the others half get a merged head, about 15 in
    // a hundred overall. The draw is skipped for three-line tables, so the two kinds use up
    // different numbers of draws.
    const bool merged_head = !three_line && rng_.chance(50);
    out_ += "<w:tbl><w:tblPr>";
    if (!three_line) out_ += "<w:tblStyle w:val=\"af2\"/>";
    out_ += "<w:tblW w:w=\"5000\" w:type=\"pct\"/><w:jc w:val=\"center\"/>";
    if (three_line)
      out_ += "<w:tblBorders><w:top w:val=\"single\" w:sz=\"12\" w:space=\"0\" w:color=\"auto\"/>"
              "<w:bottom w:val=\"single\" w:sz=\"12\" w:space=\"0\" w:color=\"auto\"/></w:tblBorders>";
    out_ += "<w:tblLayout w:type=\"fixed\"/><w:tblLook w:val=\"04A0\" w:firstRow=\"1\" w:lastRow=\"0\" "
            "w:firstColumn=\"1\" w:lastColumn=\"0\" w:noHBand=\"0\" w:noVBand=\"1\"/></w:tblPr><w:tblGrid>";
    for (int c = 0; c < cols; ++c) out_ += "<w:gridCol w:w=\"" + std::to_string(width) + "\"/>";
    out_ += "</w:tblGrid>";
    // Border sizes count eighths of a point. The table properties give the outer rules at 12, or
    // 1.5 points, and the rule below the head is 6, or 0.75 points. The last body row repeats the
    // heavy bottom rule on its cells, which completes the three lines.
    const std::string head_borders =
        three_line ? "<w:top w:val=\"single\" w:sz=\"12\" w:space=\"0\" w:color=\"auto\"/>"
                     "<w:bottom w:val=\"single\" w:sz=\"6\" w:space=\"0\" w:color=\"auto\"/>"
                   : "";
    // Opens a row and leaves it open, so each use must be followed by the cells and the closing
    // tag. The header flag makes Word repeat the row at the top of every page the table reaches.
    auto row_open = [&](bool head) {
      out_ += "<w:tr w:rsidR=\"";
      out_ += rsid();
      out_ += "\" w14:paraId=\"" + hex8(rng_.next() & 0x7FFFFFFFu) + "\" w14:textId=\"77777777\" w:rsidTr=\"";
      out_ += rsid();
      out_ += "\"><w:trPr>";
      if (head) out_ += "<w:tblHeader/>";
      out_ += "<w:jc w:val=\"center\"/></w:trPr>";
    };
    if (merged_head) {
      // A two-row head: the first column spans both rows, the rest sit under one caption.
      row_open(true);
      cell(width, head_borders, TABLE_HEADS[0], true, 1, " w:val=\"restart\"");
      // Width and span must agree with the grid: with five columns the first cell takes 1659 and
      // this one 4 * 1659 = 6636 across four grid columns.
      cell(width * (cols - 1), head_borders, "评价指标", true, cols - 1);
      out_ += "</w:tr>";
      row_open(true);
      cell(width, head_borders, "", true, 1, "");
      for (int c = 1; c < cols; ++c) cell(width, head_borders, TABLE_HEADS[c], true);
      out_ += "</w:tr>";
    } else {
      row_open(true);
      for (int c = 0; c < cols; ++c) cell(width, head_borders, TABLE_HEADS[c], true);
      out_ += "</w:tr>";
    }
    for (int r = 0; r < rows; ++r) {
      row_open(false);
      bool last = r == rows - 1;
      std::string borders =
          three_line && last ? "<w:bottom w:val=\"single\" w:sz=\"12\" w:space=\"0\" w:color=\"auto\"/>" : "";
      cell(width, borders, rng_.pick(TABLE_MODELS), false);
      for (int c = 1; c < cols; ++c) {
        char num[32];
        // Two digits after the point, padded with a zero: draws of 7 and 5 give "7.05", not "7.5".
        std::snprintf(num, sizeof num, "%d.%02d", rng_.between(1, 99), rng_.between(0, 99));
        cell(width, borders, num, false);
      }
      out_ += "</w:tr>";
    }
    out_ += "</w:tbl>";
    simple_paragraph("<w:ind w:firstLineChars=\"0\" w:firstLine=\"0\"/>", "", "");
  }

  // "一" … "九十九".
  static std::string zh_number(int n) {
    // Takes 1 to 99. Up to ten the table answers directly; above that the tens digit is left out
    // for 11 to 19 and a zero unit is not written: 11 gives 十一, 20 gives 二十, 23 gives 二十三.
    if (n <= 10) return CHAPTER_NUMERALS[n - 1];
    std::string s = n >= 20 ? std::string(CHAPTER_NUMERALS[n / 10 - 1]) + "十" : "十";
    if (n % 10) s += CHAPTER_NUMERALS[n % 10 - 1];
    return s;
  }

  // A long paragraph of running text in one or two runs, as typed text mostly is.
  void text_paragraph() {
    // Plainer than body_paragraph(): no citations, formulas or English phrases, one set of
    // paragraph properties, and no effect on the page-mark counter. Most of a paged paper consists
    // of these, which gives it much text and few runs.
    open_p();
    out_ += "<w:pPr><w:spacing w:line=\"400\" w:lineRule=\"exact\"/><w:ind w:firstLineChars=\"200\" "
            "w:firstLine=\"480\"/></w:pPr>";
    std::string text;
    // The length is drawn once, when the loop starts, and then counted down, so a paragraph has
    // five to eight sentences. The same sentence may come up more than once.
    for (int k = rng_.between(5, 8); k > 0; --k) text += rng_.pick(ZH_SENTENCES);
    if (rng_.chance(50)) {
      std::size_t cut = (text.size() / 2) / 3 * 3;  // the sentences are all three-byte CJK
      run("<w:rFonts w:hint=\"eastAsia\"/>", std::string_view(text).substr(0, cut));
      run("<w:rFonts w:hint=\"eastAsia\"/>", std::string_view(text).substr(cut));
    } else {
      run("<w:rFonts w:hint=\"eastAsia\"/>", text);
    }
    out_ += "</w:p>";
  }

  // Leaf sections of a paged paper, each filled to its share of the page budget.
  void paged_chapters() {
    // The budget is in bytes of output, markup included, not in characters. The resulting page
    // count is therefore an approximation that depends on how much markup the paragraphs carry.
    constexpr std::size_t kPageBytes = 1780;
    std::size_t leaves = 0;
    // Must pick the same entries as is_leaf in the loop below. If this count came out higher, the
    // last leaf would stop short of the whole budget; if lower, the text would overshoot it.
    for (std::size_t i = 2; i < outline_.size(); ++i)
      if (!outline_[i].number.empty() && (i + 1 >= outline_.size() || outline_[i + 1].level <= outline_[i].level))
        ++leaves;
    // The budget is measured from here, so the cover, the abstracts and the contents come on top
    // of it, while chapter headings and introductory paragraphs are paid for out of it.
    const std::size_t start = out_.size();
    const std::size_t budget = static_cast<std::size_t>(pages_) * kPageBytes;
    std::size_t leaf = 0;
    bool body_comment = false;
    int chapter = 0;
    for (std::size_t i = 2; i < outline_.size(); ++i) {
      const Heading& h = outline_[i];
      if (h.number.empty()) break;  // back matter
      if (h.level == 1) {
        ++chapter;
        figure_in_chapter_ = table_in_chapter_ = 0;
      }
      heading_paragraph(h);
      bool is_leaf = i + 1 >= outline_.size() || outline_[i + 1].level <= h.level;
      if (!is_leaf) {
        text_paragraph();
        continue;
      }
      // Targets are cumulative, not per section: with 100 pages the budget is 178,000 bytes, so
      // with 100 leaves the first ends near start + 1780 and the second near start + 3560. If one
      // section overshoots, the next gets less, so the excess does not add up. Once the headings
      // alone have passed a target, that leaf gets no text.
      const std::size_t until = start + budget * ++leaf / leaves;
      for (int k = 0; out_.size() < until; ++k) {
        if (!body_comment) {
          body_comment = true;
          open_p();
          body_ppr();
          out_ += "<w:commentRangeStart w:id=\"3\"/>";
          body_runs(3);
          out_ += "<w:commentRangeEnd w:id=\"3\"/>";
          comment_ref(3);
          out_ += "</w:p>";
          continue;
        }
        // One paragraph in sixteen, at k = 15, 31 and so on, is of the run-heavy kind with
        // citations and formulas.
        if (k % 16 == 15) {
          body_paragraph();
        } else {
          text_paragraph();
        }
        // Figures can appear after paragraphs 20, 60, 100 and so on of a section, tables after 30,
        // 70, 110. The position is tested first, so no random number is drawn elsewhere.
        if (k % 40 == 20 && rng_.chance(30)) figure(chapter);
        if (k % 40 == 30 && rng_.chance(8)) table(chapter);
      }
    }
  }

  void chapters() {
    if (pages_ > 0) {
      paged_chapters();
      return;
    }
    // The first body paragraph carries the body-text rule comment.
    bool body_comment = false;
    int chapter = 0;
    for (std::size_t i = 2; i < outline_.size(); ++i) {
      const Heading& h = outline_[i];
      if (h.number.empty()) break;  // back matter
      if (h.level == 1) {
        ++chapter;
        // Numbering in captions starts again with each chapter, so the second figure of chapter 3
        // is 3.2 and the first of chapter 4 is 4.1.
        figure_in_chapter_ = table_in_chapter_ = 0;
      }
      heading_paragraph(h);
      if (h.level == 1) {
        for (int k = 0; k < 3; ++k) body_paragraph();
        continue;
      }
      bool leaf = i + 1 >= outline_.size() || outline_[i + 1].level <= h.level;
      // Third-level sections carry the bulk of the paper, 18 to 28 paragraphs each; a second-level
      // heading is followed by one to three paragraphs before its first subsection.
      int n = leaf ? rng_.between(18, 28) : rng_.between(1, 3);
      for (int k = 0; k < n; ++k) {
        // Chapter headings leave the loop body before this point, so the commented paragraph is
        // the first one under heading 1.1, after the three that open chapter one. It takes the
        // place of one of the n paragraphs.
        if (!body_comment) {
          body_comment = true;
          open_p();
          body_ppr();
          out_ += "<w:commentRangeStart w:id=\"3\"/>";
          body_runs(3);
          out_ += "<w:commentRangeEnd w:id=\"3\"/>";
          comment_ref(3);
          out_ += "</w:p>";
          continue;
        }
        body_paragraph();
        // With n = 20 a figure may follow paragraph index 6 and a table index 13, so the two stand
        // apart. The leaf test comes first, and short sections therefore use no draws for them.
        if (leaf && k == n / 3 && rng_.chance(45)) figure(chapter);
        if (leaf && k == 2 * n / 3 && rng_.chance(60)) table(chapter);
      }
    }
    // Chapters too short to reach the table quota still show the kind of tables we need.
    while (tables_ < 50) table(chapter);
  }

  std::string zh_author() {
    return std::string(rng_.pick(ZH_SURNAMES)) + rng_.pick(ZH_GIVEN);
  }

  std::string reference_text(int n) {
    std::string s = "[" + std::to_string(n) + "] ";
    int year = rng_.between(2005, 2024);
    // Cases 0 and 1 share a branch, so about two entries in five are Chinese journal articles;
    // conference papers, English journal articles and theses take about one in five each.
    switch (rng_.below(5)) {
      case 0:
      case 1: {
        int authors = rng_.between(1, 4);
        // Names at most three authors: with four drawn, three are listed and the mark for further
        // authors follows.
        for (int a = 0; a < std::min(authors, 3); ++a) s += (a ? ", " : "") + zh_author();
        if (authors > 3) s += ", 等";
        // The two page ranges do not overlap, so the first page is always below the last: 1 to 900
        // against 901 to 1800. The other branches keep to the same rule with their own limits.
        s += ". " + std::string(rng_.pick(ZH_TITLES)) + "[J]. " + rng_.pick(ZH_JOURNALS) + ", " +
             std::to_string(year) + ", " + std::to_string(rng_.between(20, 48)) + "(" +
             std::to_string(rng_.between(1, 12)) + "): " + std::to_string(rng_.between(1, 900)) + "-" +
             std::to_string(rng_.between(901, 1800)) + ".";
        break;
      }
      case 2: {
        s += std::string(rng_.pick(EN_SURNAMES)) + " K, " + rng_.pick(EN_SURNAMES) + " X, " +
             rng_.pick(EN_SURNAMES) + " S, et al. " + rng_.pick(EN_TITLES) + "[C]//" + rng_.pick(EN_VENUES) +
             ". Piscataway: IEEE, " + std::to_string(year) + ": " + std::to_string(rng_.between(100, 5000)) +
             "-" + std::to_string(rng_.between(5001, 9000)) + ".";
        break;
      }
      case 3: {
        s += std::string(rng_.pick(EN_SURNAMES)) + " O, " + rng_.pick(EN_SURNAMES) + " P. " +
             rng_.pick(EN_TITLES) + "[J]. IEEE Transactions on Pattern Analysis and Machine Intelligence, " +
             std::to_string(year) + ", " + std::to_string(rng_.between(20, 46)) + "(" +
             std::to_string(rng_.between(1, 12)) + "): " + std::to_string(rng_.between(1, 400)) + "-" +
             std::to_string(rng_.between(401, 800)) + ".";
        break;
      }
      default: {
        s += zh_author() + ". " + rng_.pick(ZH_TITLES) + "[D]. 北京: 清华大学, " + std::to_string(year) + ".";
        break;
      }
    }
    return s;
  }

  void references() {
    heading_paragraph(outline_[outline_.size() - 2]);
    // The list has 240 entries whatever the page count, so in a short paged paper it makes up a
    // large share of the document.
    for (int n = 1; n <= 240; ++n) {
      ++references_;
      open_p();
      out_ += "<w:pPr><w:pStyle w:val=\"af5\"/><w:spacing w:line=\"300\" w:lineRule=\"auto\"/>"
              "<w:ind w:left=\"420\" w:hangingChars=\"200\" w:hanging=\"420\"/><w:rPr><w:sz w:val=\"21\"/>"
              "</w:rPr></w:pPr>";
      std::string text = reference_text(n);
      // Word often splits the number from the entry, and the type mark from the title.
      std::size_t cut = text.find("] ") + 2;
      std::string rpr = "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:hint=\"eastAsia\"/>"
                        "<w:sz w:val=\"21\"/><w:szCs w:val=\"21\"/>";
      run(rpr, text.substr(0, cut));
      // For an entry starting "[7] " the cut is at byte 4, so the search begins after the entry's
      // own bracket and finds the type mark. The entry becomes three runs: number, authors with
      // title, and the rest from the mark on. Without a mark the remainder stays in one run.
      std::size_t mark = text.find('[', cut);
      if (mark != std::string::npos) {
        run(rpr, text.substr(cut, mark - cut));
        run(rpr, text.substr(mark));
      } else {
        run(rpr, text.substr(cut));
      }
      out_ += "</w:p>";
    }
  }

  void acknowledgements() {
    heading_paragraph(outline_.back());
    for (int i = 0; i < 4; ++i) body_paragraph();
  }

  void final_section() {
    // The page-margin rule sits on the last paragraph; the body section follows it.
    open_p();
    out_ += "<w:pPr><w:ind w:firstLineChars=\"0\" w:firstLine=\"0\"/></w:pPr><w:commentRangeStart w:id=\"5\"/>";
    run("<w:rFonts w:hint=\"eastAsia\"/>", "（完）");
    out_ += "<w:commentRangeEnd w:id=\"5\"/>";
    comment_ref(5);
    out_ += "</w:p>";
    // Properties placed last in the body apply to the final section, which here begins with the
    // contents and runs to the end. Numbering starts again at 1 and, with no format given, in
    // ordinary digits. The page size and margins repeat those of the front matter, so a change to
    // one belongs in both.
    out_ += "<w:sectPr w:rsidR=\"00244132\" w:rsidSect=\"005B5352\"><w:headerReference w:type=\"default\" "
            "r:id=\"rId5\"/><w:footerReference w:type=\"default\" r:id=\"rId6\"/><w:pgSz w:w=\"11906\" "
            "w:h=\"16838\"/><w:pgMar w:top=\"1418\" w:right=\"1418\" w:bottom=\"1418\" w:left=\"1701\" "
            "w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/><w:pgNumType w:start=\"1\"/><w:cols "
            "w:space=\"425\"/><w:docGrid w:type=\"lines\" w:linePitch=\"312\"/></w:sectPr>";
  }

  Rng rng_;
  int pages_ = 0;
  // The whole document text. Nothing is inserted afterwards, so pieces must be written in document
  // order, and its length is what paged_chapters() measures its progress by.
  std::string out_;
  std::vector<Heading> outline_;
  int first_comment_[3] = {-1, -1, -1};
  int paragraphs_ = 0, tables_ = 0, figures_ = 0, references_ = 0;
  // The first two run through the whole document; the last two are set back to zero by the chapter
  // writers at each chapter heading.
  int bookmark_id_ = 0, since_page_ = 0, figure_in_chapter_ = 0, table_in_chapter_ = 0;
};

// Builds one style definition. extra is ready-made markup placed between the name and the
// paragraph properties, the place for the base style, links and priority. Table styles pass their
// table properties there too, which works because they leave ppr and rpr empty.
std::string style(std::string_view type, std::string_view id, std::string_view name,
                  std::string_view extra, std::string_view ppr, std::string_view rpr) {
  std::string s = "<w:style w:type=\"" + std::string(type) + "\"";
  // One id for each style type: paragraph, character, table and numbering. Each type can have one
  // default, which applies wherever the document names no style.
  if (id == "a" || id == "a0" || id == "a1" || id == "a2") s += " w:default=\"1\"";
  s += " w:styleId=\"" + std::string(id) + "\"><w:name w:val=\"" + std::string(name) + "\"/>";
  s += extra;
  if (!ppr.empty()) s += "<w:pPr>" + std::string(ppr) + "</w:pPr>";
  if (!rpr.empty()) s += "<w:rPr>" + std::string(rpr) + "</w:rPr>";
  s += "</w:style>";
  return s;
}

std::string styles_xml() {
  std::string s = XML_DECL;
  s += "<w:styles xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
       "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
       WORD_EXT_NS
       "mc:Ignorable=\"w14 w15 w16se w16cid w16 w16cex w16sdtdh\">";
  s += "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\" "
       "w:eastAsiaTheme=\"minorEastAsia\" w:hAnsiTheme=\"minorHAnsi\" w:cstheme=\"minorBidi\"/>"
       "<w:kern w:val=\"2\"/><w:sz w:val=\"21\"/><w:szCs w:val=\"22\"/><w:lang w:val=\"en-US\" "
       "w:eastAsia=\"zh-CN\" w:bidi=\"ar-SA\"/></w:rPr></w:rPrDefault><w:pPrDefault/></w:docDefaults>";
  s += "<w:latentStyles w:defLockedState=\"0\" w:defUIPriority=\"99\" w:defSemiHidden=\"0\" "
       "w:defUnhideWhenUsed=\"0\" w:defQFormat=\"0\" w:count=\"376\">";
  s += "<w:lsdException w:name=\"Normal\" w:uiPriority=\"0\" w:qFormat=\"1\"/>";
  for (int i = 1; i <= 9; ++i)
    s += "<w:lsdException w:name=\"heading " + std::to_string(i) +
         "\" w:semiHidden=\"1\" w:uiPriority=\"9\" w:unhideWhenUsed=\"1\" w:qFormat=\"1\"/>";
  for (int i = 1; i <= 9; ++i)
    s += "<w:lsdException w:name=\"toc " + std::to_string(i) +
         "\" w:semiHidden=\"1\" w:uiPriority=\"39\" w:unhideWhenUsed=\"1\"/>";
  for (int i = 1; i <= 6; ++i)
    for (const char* kind : {"Grid Table ", "List Table "})
      s += "<w:lsdException w:name=\"" + std::string(kind) + std::to_string(i) + " Light\" w:uiPriority=\"" +
           std::to_string(40 + i) + "\"/>";
  s += "</w:latentStyles>";

  // The two font sets differ just in the East Asian face; Latin text is Times New Roman in both.
  const std::string song = "<w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"宋体\" w:hAnsi=\"Times New Roman\"/>";
  const std::string hei = "<w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"黑体\" w:hAnsi=\"Times New Roman\"/>";
  // Most paragraph styles below are based on this one and inherit its two-character indent and
  // fixed 20 point line, which is why headings, captions and the header set the indent back to
  // zero.
  s += style("paragraph", "a", "Normal", "<w:qFormat/>",
             "<w:widowControl w:val=\"0\"/><w:spacing w:line=\"400\" w:lineRule=\"exact\"/>"
             "<w:ind w:firstLineChars=\"200\" w:firstLine=\"200\"/><w:jc w:val=\"both\"/>",
             song + "<w:sz w:val=\"24\"/>");
  const struct {
    const char* id;
    const char* name;
    const char* ppr;
    // In half points: 32, 28 and 24 are 16, 14 and 12 points, the sizes 三号, 四号 and 小四 that the
    // rule comments ask for. The outline levels in ppr count from zero, so 0 is what the comments
    // call level 1.
    const char* sz;
  } heads[] = {
      {"1", "heading 1",
       "<w:keepNext/><w:keepLines/><w:spacing w:before=\"480\" w:after=\"360\" w:line=\"240\" "
       "w:lineRule=\"auto\"/><w:ind w:firstLineChars=\"0\" w:firstLine=\"0\"/><w:jc w:val=\"center\"/>"
       "<w:outlineLvl w:val=\"0\"/>",
       "32"},
      {"2", "heading 2",
       "<w:keepNext/><w:keepLines/><w:spacing w:before=\"240\" w:after=\"120\"/><w:ind "
       "w:firstLineChars=\"0\" w:firstLine=\"0\"/><w:jc w:val=\"left\"/><w:outlineLvl w:val=\"1\"/>",
       "28"},
      {"3", "heading 3",
       "<w:keepNext/><w:keepLines/><w:spacing w:before=\"120\" w:after=\"60\"/><w:ind "
       "w:firstLineChars=\"0\" w:firstLine=\"0\"/><w:outlineLvl w:val=\"2\"/>",
       "24"},
  };
  // Each heading style links to a character style whose id is its own with a 0 added, "10" to
  // "30". The last loop of this function defines those and links back, so both loops must cover
  // the same levels.
  for (const auto& h : heads)
    s += style("paragraph", h.id, h.name,
               std::string("<w:basedOn w:val=\"a\"/><w:next w:val=\"a\"/><w:link w:val=\"") + h.id +
                   "0\"/><w:uiPriority w:val=\"9\"/><w:qFormat/>",
               h.ppr, hei + "<w:b/><w:bCs/><w:kern w:val=\"44\"/><w:sz w:val=\"" + h.sz + "\"/>");
  s += style("character", "a0", "Default Paragraph Font", "<w:uiPriority w:val=\"1\"/><w:semiHidden/>", "", "");
  s += style("table", "a1", "Normal Table",
             "<w:uiPriority w:val=\"99\"/><w:semiHidden/><w:unhideWhenUsed/><w:tblPr><w:tblInd w:w=\"0\" "
             "w:type=\"dxa\"/><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"108\" "
             "w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/>"
             "</w:tblCellMar></w:tblPr>",
             "", "");
  s += style("numbering", "a2", "No List", "<w:uiPriority w:val=\"99\"/><w:semiHidden/>", "", "");
  s += style("paragraph", "a3", "header", "<w:basedOn w:val=\"a\"/><w:link w:val=\"a4\"/>",
             "<w:pBdr><w:bottom w:val=\"single\" w:sz=\"6\" w:space=\"1\" w:color=\"auto\"/></w:pBdr>"
             "<w:tabs><w:tab w:val=\"center\" w:pos=\"4153\"/></w:tabs><w:snapToGrid w:val=\"0\"/>"
             "<w:ind w:firstLineChars=\"0\" w:firstLine=\"0\"/><w:jc w:val=\"center\"/>",
             "<w:sz w:val=\"18\"/><w:szCs w:val=\"18\"/>");
  s += style("paragraph", "a5", "footer", "<w:basedOn w:val=\"a\"/><w:link w:val=\"a6\"/>",
             "<w:snapToGrid w:val=\"0\"/><w:jc w:val=\"left\"/>", "<w:sz w:val=\"18\"/><w:szCs w:val=\"18\"/>");
  s += style("paragraph", "a7", "caption", "<w:basedOn w:val=\"a\"/><w:next w:val=\"a\"/><w:qFormat/>",
             "<w:ind w:firstLineChars=\"0\" w:firstLine=\"0\"/><w:jc w:val=\"center\"/>",
             hei + "<w:sz w:val=\"21\"/>");
  // Ids are "11", "21" and "31", as contents() uses them. The left indent is in hundredths of a
  // character, so the levels stand at 0, 2 and 4 characters.
  for (int i = 1; i <= 3; ++i)
    s += style("paragraph", std::to_string(i) + "1", "toc " + std::to_string(i),
               "<w:basedOn w:val=\"a\"/><w:next w:val=\"a\"/><w:uiPriority w:val=\"39\"/><w:unhideWhenUsed/>",
               "<w:ind w:leftChars=\"" + std::to_string(200 * (i - 1)) + "\" w:firstLineChars=\"0\"/>", "");
  // Inherits the look of a chapter heading, but outline level 9 means body text, so the title
  // above the contents does not count as a heading itself.
  s += style("paragraph", "TOC", "TOC Heading",
             "<w:basedOn w:val=\"1\"/><w:next w:val=\"a\"/><w:uiPriority w:val=\"39\"/><w:qFormat/>",
             "<w:outlineLvl w:val=\"9\"/>", "");
  s += style("character", "aa", "Hyperlink", "<w:basedOn w:val=\"a0\"/><w:uiPriority w:val=\"99\"/>", "",
             "<w:color w:val=\"0563C1\" w:themeColor=\"hyperlink\"/><w:u w:val=\"single\"/>");
  s += style("character", "ab", "annotation reference", "<w:basedOn w:val=\"a0\"/><w:semiHidden/>", "",
             "<w:sz w:val=\"21\"/><w:szCs w:val=\"21\"/>");
  s += style("paragraph", "ac", "annotation text", "<w:basedOn w:val=\"a\"/><w:link w:val=\"ad\"/>",
             "<w:jc w:val=\"left\"/>", "");
  s += style("table", "af2", "Table Grid", "<w:basedOn w:val=\"a1\"/><w:uiPriority w:val=\"39\"/>"
             "<w:tblPr><w:tblBorders><w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
             "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/><w:bottom w:val=\"single\" "
             "w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/><w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" "
             "w:color=\"auto\"/><w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
             "<w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/></w:tblBorders></w:tblPr>",
             "", "");
  s += style("paragraph", "af5", "Bibliography", "<w:basedOn w:val=\"a\"/><w:next w:val=\"a\"/>",
             "<w:ind w:left=\"420\" w:hangingChars=\"200\" w:hanging=\"420\"/>", song + "<w:sz w:val=\"21\"/>");
  for (int i = 1; i <= 3; ++i)
    s += style("character", std::to_string(i) + "0", "标题 " + std::to_string(i) + " 字符",
               "<w:basedOn w:val=\"a0\"/><w:link w:val=\"" + std::to_string(i) + "\"/><w:uiPriority w:val=\"9\"/>",
               "", hei + "<w:b/><w:bCs/>");
  s += "</w:styles>";
  return s;
}

std::string comments_xml(unsigned seed) {
  // Seeded one higher than the document, so that the paragraph ids here follow a different
  // sequence from those in the main part.
  Rng rng(seed + 1);
  std::string s = XML_DECL;
  s += "<w:comments ";
  s += ROOT_NS;
  s += ">";
  for (std::size_t i = 0; i < count_of(RULE_COMMENTS); ++i) {
    // The index serves as comment id, so reordering RULE_COMMENTS moves the rules to other places
    // in the text. It is also the last digit of the minute in the date, which stays well formed
    // for up to ten comments.
    s += "<w:comment w:id=\"" + std::to_string(i) +
         "\" w:author=\"教务处\" w:date=\"2024-03-01T10:0" + std::to_string(i) + ":00Z\" w:initials=\"JWC\">"
         "<w:p w14:paraId=\"" + hex8(rng.next() & 0x7FFFFFFFu) + "\" w14:textId=\"77777777\" "
         "w:rsidR=\"00B13BA6\" w:rsidRDefault=\"00B13BA6\"><w:pPr><w:pStyle w:val=\"ac\"/></w:pPr>"
         "<w:r><w:rPr><w:rStyle w:val=\"ab\"/></w:rPr><w:annotationRef/></w:r><w:r><w:rPr><w:rFonts "
         "w:hint=\"eastAsia\"/></w:rPr><w:t>";
    xml::escape_text(s, RULE_COMMENTS[i]);
    s += "</w:t></w:r></w:p></w:comment>";
  }
  s += "</w:comments>";
  return s;
}

// Shared by header and footer, which differ in the root name alone. para is copied as markup and
// must be a complete paragraph.
std::string header_xml(const char* root, const std::string& para) {
  return std::string(XML_DECL) + "<w:" + root + " " + ROOT_NS + ">" + para + "</w:" + root + ">";
}

std::string header1_xml() {
  return header_xml("hdr",
                    "<w:p w14:paraId=\"1A2B3C4D\" w14:textId=\"77777777\" w:rsidR=\"00B13BA6\" "
                    "w:rsidRDefault=\"00B13BA6\"><w:pPr><w:pStyle w:val=\"a3\"/></w:pPr><w:r><w:rPr><w:rFonts "
                    "w:hint=\"eastAsia\"/></w:rPr><w:t>本科毕业设计（论文）</w:t></w:r></w:p>");
}

std::string footer1_xml() {
  return header_xml("ftr",
                    "<w:p w14:paraId=\"2B3C4D5E\" w14:textId=\"77777777\" w:rsidR=\"00B13BA6\" "
                    "w:rsidRDefault=\"00B13BA6\"><w:pPr><w:pStyle w:val=\"a5\"/><w:jc w:val=\"center\"/></w:pPr>"
                    "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>PAGE   \\* MERGEFORMAT"
                    "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>1</w:t>"
                    "</w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>");
}

// Each XML part has its own entry here, while relationship parts and the picture are covered by
// their file extension. A new part in write_paper needs an entry here as well, and a relationship
// if the document is to use it.
const char* const CONTENT_TYPES =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"png\" ContentType=\"image/png\"/>"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "<Override PartName=\"/word/settings.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>"
    "<Override PartName=\"/word/fontTable.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml\"/>"
    "<Override PartName=\"/word/comments.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml\"/>"
    "<Override PartName=\"/word/header1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>"
    "<Override PartName=\"/word/footer1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>"
    "<Override PartName=\"/docProps/core.xml\" "
    "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
    "<Override PartName=\"/docProps/app.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/></Types>";

// A reader finds the main document through the officeDocument relationship here, not by its file
// name, so the target must match the member name in write_paper.
const char* const PACKAGE_RELS =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "extended-properties\" Target=\"docProps/app.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
    "core-properties\" Target=\"docProps/core.xml\"/>"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"word/document.xml\"/></Relationships>";

// DocumentWriter names rId5, rId6 and rId8 literally for the header, the footer and the picture,
// so those ids must not be renumbered. Targets are relative to the word folder.
const char* const DOCUMENT_RELS =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId8\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "image\" Target=\"media/image1.png\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "fontTable\" Target=\"fontTable.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "settings\" Target=\"settings.xml\"/>"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "styles\" Target=\"styles.xml\"/>"
    "<Relationship Id=\"rId6\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "footer\" Target=\"footer1.xml\"/>"
    "<Relationship Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "header\" Target=\"header1.xml\"/>"
    "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "comments\" Target=\"comments.xml\"/></Relationships>";

const char* const SETTINGS =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:zoom w:percent=\"100\"/><w:bordersDoNotSurroundHeader/><w:bordersDoNotSurroundFooter/>"
    "<w:defaultTabStop w:val=\"420\"/><w:drawingGridVerticalSpacing w:val=\"156\"/>"
    "<w:displayHorizontalDrawingGridEvery w:val=\"0\"/><w:displayVerticalDrawingGridEvery w:val=\"2\"/>"
    "<w:characterSpacingControl w:val=\"compressPunctuation\"/><w:compat><w:spaceForUL/>"
    "<w:balanceSingleByteDoubleByteWidth/><w:doNotLeaveBackslashAlone/><w:ulTrailSpace/>"
    "<w:doNotExpandShiftReturn/><w:adjustLineHeightInTable/><w:useFELayout/></w:compat>"
    "<w:themeFontLang w:val=\"en-US\" w:eastAsia=\"zh-CN\"/><w:decimalSymbol w:val=\".\"/>"
    "<w:listSeparator w:val=\",\"/></w:settings>";

const char* const FONT_TABLE =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<w:fonts xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:font w:name=\"Times New Roman\"><w:panose1 w:val=\"02020603050405020304\"/><w:charset w:val=\"00\"/>"
    "<w:family w:val=\"roman\"/><w:pitch w:val=\"variable\"/></w:font>"
    "<w:font w:name=\"宋体\"><w:altName w:val=\"SimSun\"/><w:panose1 w:val=\"02010600030101010101\"/>"
    "<w:charset w:val=\"86\"/><w:family w:val=\"auto\"/><w:pitch w:val=\"variable\"/></w:font>"
    "<w:font w:name=\"黑体\"><w:altName w:val=\"SimHei\"/><w:panose1 w:val=\"02010609060101010101\"/>"
    "<w:charset w:val=\"86\"/><w:family w:val=\"modern\"/><w:pitch w:val=\"fixed\"/></w:font></w:fonts>";

const char* const CORE_PROPS =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:title>本科毕业设计（论文）</dc:title>"
    "<dc:creator>王晓东</dc:creator><cp:revision>42</cp:revision>"
    "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2024-03-01T08:00:00Z</dcterms:created>"
    "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2024-05-20T21:30:00Z</dcterms:modified></cp:coreProperties>";

// The page count here is plain text and does not follow the size of the paper that is generated.
const char* const APP_PROPS =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
    "<Template>Normal.dotm</Template><TotalTime>3120</TotalTime><Pages>412</Pages><Application>Microsoft "
    "Office Word</Application><DocSecurity>0</DocSecurity></Properties>";

// An already-compressed image payload: Word stores pictures without recompressing them, so
// its bytes only need to look like PNG data, not decode.
std::string picture_bytes(unsigned seed) {
  static const unsigned char SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The length is passed explicitly because the array has no closing zero byte. The bytes are
  // unsigned because 0x89 does not fit a signed char in a braced list.
  std::string s(reinterpret_cast<const char*>(SIGNATURE), sizeof SIGNATURE);
  // Has its own generator, so the length of the picture can change without altering the document
  // text. Random bytes hardly compress at all, which is what a finished image is like, and the 256
  // KiB include the signature.
  std::mt19937 g(seed);
  s.reserve(256 * 1024);
  while (s.size() < 256 * 1024) s.push_back(static_cast<char>(g() & 0xFF));
  return s;
}

}  // namespace

namespace {

PaperStats write_paper(const std::string& path, unsigned seed, int pages) {
  PaperStats st;
  // store marks members that go into the archive uncompressed; in this package that is the
  // picture.
  struct Member {
    std::string name;
    std::string data;
    bool store;
  };
  std::vector<Member> members;
  members.push_back({"[Content_Types].xml", CONTENT_TYPES, false});
  members.push_back({"_rels/.rels", PACKAGE_RELS, false});
  members.push_back({"word/document.xml", DocumentWriter(seed, pages).build(st), false});
  members.push_back({"word/_rels/document.xml.rels", DOCUMENT_RELS, false});
  members.push_back({"word/header1.xml", header1_xml(), false});
  members.push_back({"word/footer1.xml", footer1_xml(), false});
  members.push_back({"word/media/image1.png", picture_bytes(seed), true});
  members.push_back({"word/comments.xml", comments_xml(seed), false});
  members.push_back({"word/settings.xml", SETTINGS, false});
  members.push_back({"word/styles.xml", styles_xml(), false});
  members.push_back({"word/fontTable.xml", FONT_TABLE, false});
  members.push_back({"docProps/core.xml", CORE_PROPS, false});
  members.push_back({"docProps/app.xml", APP_PROPS, false});
  // These three indexes rely on the order of the calls above: 2 is the document, 7 the comments
  // and 9 the styles. Adding or moving a member before them shifts the sizes to the wrong part.
  st.document_xml_bytes = members[2].data.size();
  st.comments_xml_bytes = members[7].data.size();
  st.styles_xml_bytes = members[9].data.size();
  st.comments = static_cast<int>(count_of(RULE_COMMENTS));
  st.members = static_cast<int>(members.size());
  for (const auto& m : members) st.uncompressed_bytes += m.data.size();

  int err = 0;
  // A file already at this path is replaced. libzip writes the archive when it is closed, so no
  // compressed size exists before then.
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) throw std::runtime_error("cannot create " + path);
  // Word stamps every member with the DOS epoch.
  std::tm epoch{};
  // Years count from 1900 and months from zero, so this is 1 January 1980. The -1 lets mktime work
  // out daylight saving time. A fixed stamp keeps the time of the run out of the package.
  epoch.tm_year = 80;
  epoch.tm_mday = 1;
  epoch.tm_isdst = -1;
  const time_t mtime = std::mktime(&epoch);
  for (const auto& m : members) {
    zip_source_t* src = zip_source_buffer(z, m.data.data(), m.data.size(), 0);
    zip_int64_t idx = src ? zip_file_add(z, m.name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
    // libzip takes over the source once it has been added; if adding fails it still belongs to the
    // caller and must be freed here. Discarding the archive then drops everything without writing.
    if (idx < 0) {
      if (src) zip_source_free(src);
      zip_discard(z);
      throw std::runtime_error("cannot add " + m.name);
    }
    auto i = static_cast<zip_uint64_t>(idx);
    // The 6 is the deflate level. It has no meaning for the stored member.
    if (zip_set_file_compression(z, i, m.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 6) != 0 ||
        zip_file_set_mtime(z, i, mtime, 0) != 0) {
      zip_discard(z);
      throw std::runtime_error("cannot set attributes of " + m.name);
    }
  }
  // The sources point into `members`, which lives until the archive is written.
  if (zip_close(z) != 0) {
    // The message belongs to the archive handle, so it is copied before the handle is discarded. A
    // failed close leaves the handle open, which is why discarding is still needed.
    std::string why = zip_strerror(z);
    zip_discard(z);
    throw std::runtime_error("cannot write " + path + ": " + why);
  }
  // The size on disk can be read only after the close above has written the archive. If the file
  // cannot be opened the size is left as it was and no error is raised.
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    st.package_bytes = static_cast<std::size_t>(std::ftell(f));
    std::fclose(f);
  }
  return st;
}

}  // namespace

PaperStats write_large_paper(const std::string& path, unsigned seed) { return write_paper(path, seed, 0); }

// Values below 1 are raised to 1 because 0 pages would select the run-heavy paper of fixed size
// instead of a very short paged one.
PaperStats write_paged_paper(const std::string& path, int pages, unsigned seed) {
  return write_paper(path, seed, pages < 1 ? 1 : pages);
}

}  // namespace velmora::bench
