#include "core/docx/package.h"
#include "core/structure/structure.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <random>
#include <set>

#include "base/error.h"
#include "core/docx/paragraphs.h"
#include "core/refs/ref_locate.h"
#include "test_util.h"
#include "xml/parse.h"

namespace velmora::docxutils {
namespace {

using velmora::testing::TempDir;

struct MemberInfo {
  std::string name;
  std::string data;
  zip_uint16_t method;
  time_t mtime;
};

std::vector<MemberInfo> members(const std::string& path) {
  std::vector<MemberInfo> out;
  for (const auto& [name, data] : velmora::testing::read_zip(path)) out.push_back({name, data, 0, 0});
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  for (std::size_t i = 0; i < out.size(); ++i) {
    zip_stat_t st;
    zip_stat_index(z, i, 0, &st);
    out[i].method = st.comp_method;
    out[i].mtime = st.mtime;
  }
  zip_discard(z);
  return out;
}

// A package like the ones Word writes: mc:Ignorable with w14 attributes, a header part, a
// stored picture, old member times.
std::string realistic_package(const TempDir& dir) {
  std::string path = dir.file("real.docx");
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  std::string doc = velmora::testing::document_xml(
      "<w:p w14:paraId=\"3F2A1B0C\" w14:textId=\"77777777\"><w:r><w:t>正文</w:t></w:r></w:p>"
      "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId8\"/>"
      "<w:pgMar w:top=\"1440\" w:bottom=\"1440\" w:left=\"1800\" w:right=\"1800\"/></w:sectPr>");
  velmora::testing::Parts parts = velmora::testing::docx_parts({});
  parts[2].second = doc;
  parts.emplace_back("word/header1.xml",
                     "<?xml version=\"1.0\"?><w:hdr xmlns:w=\"" + W + "\"><w:p/></w:hdr>");
  parts.emplace_back("word/media/image1.png", png);
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  time_t t = 1600000000;
  for (const auto& [name, data] : parts) {
    zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
    zip_int64_t idx = zip_file_add(z, name.c_str(), s, 0);
    bool stored = name.ends_with(".png");
    zip_set_file_compression(z, static_cast<zip_uint64_t>(idx),
                             stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    zip_file_set_mtime(z, static_cast<zip_uint64_t>(idx), t, 0);
    t += 86400;
  }
  zip_close(z);
  return path;
}

// A tree handed on stands for the file exactly as it was written: the next load of that file
// takes it, a load of the file once it changed (or of another file) parses, and outside a
// TreeReuse nothing is kept at all. The trees are marked, so a parsed one tells from a kept one.
TEST(Package, TreeReuseHandsOnOnlyTheTreeOfTheUnchangedFile) {
  TempDir dir;
  using velmora::testing::para;
  const std::string a = velmora::testing::make_docx(dir.file("a.docx"), {para("甲")});
  const std::string b = velmora::testing::make_docx(dir.file("b.docx"), {para("乙")});
  auto first_text = [](const Loaded& l) {
    return paragraph_text(*l.root->find(w("body"))->find(w("p")));
  };
  auto marked = [&](const std::string& path) {
    Loaded l = load(path);
    l.root->find(w("body"))->find(w("p"))->find(w("r"))->find(w("t"))->text = "记号";
    return l;
  };
  offer_document(a, std::move(marked(a).root));
  EXPECT_EQ(first_text(load(a)), "甲");  // no scope: nothing was kept

  TreeReuse reuse;
  offer_document(a, std::move(marked(a).root));
  EXPECT_EQ(first_text(load(b)), "乙");
  Loaded again = load(a);
  EXPECT_EQ(first_text(again), "记号");
  EXPECT_EQ(again.pkg->path(), a);
  give_back(std::move(again));
  EXPECT_EQ(first_text(load(a)), "记号");  // given back once, taken once
  EXPECT_EQ(first_text(load(a)), "甲");

  give_back(marked(a));
  velmora::testing::make_docx(a, {para("丙")});  // the file changes after its tree was kept
  EXPECT_EQ(first_text(load(a)), "丙");

  // Records given back with the tree go with it, and only with it: a parse reads its own, and
  // a tree offered after a change comes without the records of the tree before.
  Loaded read = load(a);
  EXPECT_EQ(read.records, nullptr);
  std::vector<ParagraphRecord> recs = paragraphs(*read.root);
  recs.front().eff_sz = "24";  // what a check fills in may stay
  const xml::Element* p = recs.front().elem;
  give_back(std::move(read), std::move(recs));
  Loaded with = load(a);
  ASSERT_NE(with.records, nullptr);
  EXPECT_EQ(paragraphs_of(with)->front().elem, p);
  EXPECT_EQ(paragraphs_of(with)->front().text, "丙");
  EXPECT_EQ(with.root->find(w("body"))->find(w("p")), p);
  offer_document(a, std::move(with.root));
  Loaded offered = load(a);
  EXPECT_EQ(offered.records, nullptr);
  EXPECT_EQ(paragraphs_of(offered)->front().text, "丙");

  // The structure reading goes with the records it was made from, never alone.
  auto where = std::make_shared<const structure::Reading>();
  std::vector<ParagraphRecord> again_recs = paragraphs(*offered.root);
  give_back(std::move(offered), std::move(again_recs), where);
  Loaded located = load(a);
  EXPECT_EQ(located.reading, where);
  give_back(std::move(located), {}, where);
  EXPECT_EQ(load(a).reading, nullptr);
}

// A part's tree handed on goes to one taker of that part of that unchanged file, and only
// inside a TreeReuse.
TEST(Package, PartTreeIsHandedOnOnceForItsOwnFileAndPart) {
  TempDir dir;
  using velmora::testing::para;
  const std::string a = velmora::testing::make_docx(dir.file("a.docx"), {para("甲")});
  auto tree = [] { return std::make_unique<xml::Element>(w("comments")); };
  offer_part(a, "word/comments.xml", tree());
  EXPECT_EQ(take_part(a, "word/comments.xml"), nullptr);  // no scope: nothing was kept

  TreeReuse reuse;
  offer_part(a, "word/comments.xml", tree());
  EXPECT_EQ(kept_part_tag(a, "word/comments1.xml"), std::nullopt);
  EXPECT_EQ(take_part(a, "word/comments1.xml"), nullptr);
  EXPECT_EQ(kept_part_tag(a, "word/comments.xml"), std::optional<std::string>(w("comments").str()));
  EXPECT_NE(take_part(a, "word/comments.xml"), nullptr);
  EXPECT_EQ(take_part(a, "word/comments.xml"), nullptr);  // taken once

  offer_part(a, "word/comments.xml", tree());
  velmora::testing::make_docx(a, {para("乙")});  // the file changes after the tree was kept
  EXPECT_EQ(kept_part_tag(a, "word/comments.xml"), std::nullopt);
  EXPECT_EQ(take_part(a, "word/comments.xml"), nullptr);
}

TEST(Package, CopyKeepsOrderTimesMethodsAndContents) {
  TempDir dir;
  std::string src = realistic_package(dir);
  std::string before = velmora::testing::read_file(src);
  std::string dst = dir.file("out.docx");
  write_docx_files(src, dst, PartReplacements{});
  auto a = members(src), b = members(dst);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(a[i].name);
    EXPECT_EQ(a[i].name, b[i].name);
    EXPECT_EQ(a[i].data, b[i].data);
    EXPECT_EQ(a[i].method, b[i].method);
    EXPECT_EQ(a[i].mtime, b[i].mtime);
  }
  EXPECT_EQ(velmora::testing::read_file(src), before);  // the source is untouched
}

TEST(Package, ReplacementsStayInPlaceAndNewPartsAreAppended) {
  TempDir dir;
  std::string src = realistic_package(dir);
  auto loaded = load(src);
  loaded.root->find(w("body"))->find(w("p"))->set(w("rsidR"), "00112233");
  PartReplacements r;
  r.set("word/comments.xml", "<c/>");
  r.set("word/document.xml", to_doc_xml(*loaded.root));
  r.set("word/extra.xml", "<e/>");
  std::string dst = dir.file("out.docx");
  write_docx_files(src, dst, r);
  auto a = members(src), b = members(dst);
  ASSERT_EQ(b.size(), a.size() + 2);
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].name, b[i].name);
    EXPECT_EQ(a[i].mtime, b[i].mtime);
    EXPECT_EQ(a[i].method, b[i].method);
    if (a[i].name != "word/document.xml") {
      EXPECT_EQ(a[i].data, b[i].data);
    }
  }
  EXPECT_EQ(b[a.size()].name, "word/comments.xml");
  EXPECT_EQ(b[a.size()].method, ZIP_CM_DEFLATE);
  EXPECT_EQ(b[a.size() + 1].name, "word/extra.xml");
  auto doc = load(dst);
  EXPECT_EQ(doc.root->find(w("body"))->find(w("p"))->get(w("rsidR")), "00112233");
}

// Text that deflates like a real part: words drawn from a small vocabulary, so matches
// reach back across any cut point.
std::string varied_text(std::size_t size, unsigned seed) {
  static const char* words[] = {"<w:p>", "<w:r>", "<w:t>", "论文", "格式", "the ", "table ",
                                "</w:t></w:r></w:p>\n", "12", "&amp;", " ", "第一章"};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < size) s += words[rng() % (sizeof words / sizeof *words)];
  s.resize(size);
  return s;
}

TEST(Package, LargeNewPartsInflateToTheirExactText) {
  TempDir dir;
  std::string src = realistic_package(dir);
  // Around the sizes where a part is cut into pieces of 256 KiB deflated side by side.
  const std::vector<std::size_t> sizes = {512 * 1024 - 1, 512 * 1024, 512 * 1024 + 1,
                                          3 * 1024 * 1024 + 12345};
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    PartReplacements r;
    r.set("word/document.xml", varied_text(size, 1));
    r.set("word/media/image1.png", varied_text(size, 2));  // stored in the source
    r.set("word/big_new.xml", varied_text(size, 3));
    std::string dst = dir.file("out.docx");
    write_docx_files(src, dst, r);
    Package out(dst);
    for (const auto& [name, text] : r.items()) {
      SCOPED_TRACE(name);
      EXPECT_EQ(out.read(name), text);  // read checks the CRC as well
    }
    auto m = members(dst);
    for (const auto& info : m) {
      zip_stat_t st;
      ASSERT_EQ(zip_stat(out.handle(), info.name.c_str(), 0, &st), 0);
      if (info.name == "word/media/image1.png") {
        EXPECT_EQ(info.method, ZIP_CM_STORE);
      } else if (r.contains(info.name)) {
        EXPECT_EQ(info.method, ZIP_CM_DEFLATE);
        EXPECT_LT(st.comp_size, st.size / 3);
      }
    }
  }
}

// Pins the calling thread to one of its cores while alive.
class OneCore {
 public:
  OneCore() {
    CPU_ZERO(&saved_);
    ok_ = sched_getaffinity(0, sizeof saved_, &saved_) == 0;
    for (int c = 0; ok_ && c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &saved_)) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(c, &one);
        ok_ = sched_setaffinity(0, sizeof one, &one) == 0;
        break;
      }
    }
  }
  ~OneCore() {
    if (ok_) sched_setaffinity(0, sizeof saved_, &saved_);
  }
  bool ok() const { return ok_; }

 private:
  cpu_set_t saved_;
  bool ok_ = false;
};

// With several cores a large member is inflated and then parsed in runs side by side; on
// one core it is parsed while a helper inflates it. Both give the tree and the errors of
// parsing the text whole.
void check_large_document_load() {
  TempDir dir;
  std::string body;
  for (int i = 0; body.size() < 1500 * 1024; ++i)
    body += velmora::testing::para("第 " + std::to_string(i) + " 段 text &amp; more", i % 3 ? "" : "Heading1");
  std::string doc = velmora::testing::document_xml(body);
  velmora::testing::Parts parts = velmora::testing::docx_parts({});
  parts[2].second = doc;
  std::string path = dir.file("big.docx");
  velmora::testing::write_zip(path, parts);
  auto loaded = load(path);
  EXPECT_EQ(to_doc_xml(*loaded.root), to_doc_xml(*xml::parse(doc)));

  // Malformed near the end: the same message as parsing the text whole.
  std::string bad = doc;
  bad.insert(bad.size() - 40, "<");
  parts[2].second = bad;
  velmora::testing::write_zip(path, parts);
  std::string expected;
  try {
    xml::parse(bad, "文档部件 word/document.xml");
  } catch (const Error& e) {
    expected = e.message();
  }
  try {
    load(path);
    ADD_FAILURE() << "loaded";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), "XmlError");
    EXPECT_EQ(e.message(), expected);
  }

  // A damaged member whose text also breaks early is reported as damaged, as a read of the
  // whole member before parsing would report it.
  std::string stored = dir.file("stored.docx");
  {
    int err = 0;
    zip_t* z = zip_open(stored.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    zip_source_t* s = zip_source_buffer(z, doc.data(), doc.size(), 0);
    zip_int64_t idx = zip_file_add(z, "word/document.xml", s, 0);
    zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
    ASSERT_EQ(zip_close(z), 0);
  }
  std::string bytes = velmora::testing::read_file(stored);
  auto at = bytes.find("<w:body>");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 1] = '<';
  std::ofstream(stored, std::ios::binary | std::ios::trunc) << bytes;
  try {
    load(stored);
    ADD_FAILURE() << "loaded";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), "PackageError") << e.message();
  }
}

TEST(Package, LargeDocumentLoadsAsItsTextParsesOnAnyNumberOfCores) {
  {
    SCOPED_TRACE("all cores");
    check_large_document_load();
  }
  OneCore pin;
  ASSERT_TRUE(pin.ok());
  SCOPED_TRACE("one core");
  check_large_document_load();
}

TEST(Package, SerialisedDocumentKeepsIgnorableExtensions) {
  TempDir dir;
  auto loaded = load(realistic_package(dir));
  std::string text = to_doc_xml(*loaded.root);
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document", 0),
            0u);
  EXPECT_EQ(text.find("<?xml", 1), std::string::npos);
  EXPECT_NE(text.find("mc:Ignorable=\"w14\""), std::string::npos);
  EXPECT_NE(text.find("xmlns:w14="), std::string::npos);
  EXPECT_NE(text.find("w14:paraId=\"3F2A1B0C\""), std::string::npos);
  EXPECT_EQ(to_doc_xml(*xml::parse(text)), text);
}

TEST(Package, WtWithOuterSpacesGetsPreserve) {
  auto root = xml::parse("<w:t xmlns:w=\"" + W + "\">x</w:t>");
  root->text = " x ";
  EXPECT_NE(to_doc_xml(*root).find("xml:space=\"preserve\""), std::string::npos);
}

TEST(Package, ReadOfMissingPartIsNull) {
  TempDir dir;
  auto loaded = load(realistic_package(dir));
  EXPECT_EQ(_read_zip_xml(*loaded.pkg, "word/comments.xml"), nullptr);
  EXPECT_NE(_read_zip_xml(*loaded.pkg, "word/header1.xml"), nullptr);
  EXPECT_EQ(loaded.pkg->names().size(), 6u);
}

TEST(Package, RefusesToWriteOverTheSource) {
  TempDir dir;
  std::string src = realistic_package(dir);
  std::string before = velmora::testing::read_file(src);
  std::filesystem::create_symlink(src, dir.file("link.docx"));
  for (const std::string& dst : {src, dir.file("link.docx"), dir.path() + "/./real.docx"}) {
    SCOPED_TRACE(dst);
    EXPECT_THROW(write_docx_files(src, dst, PartReplacements{}), Error);
  }
  EXPECT_EQ(velmora::testing::read_file(src), before);
}

TEST(Package, FailedWriteLeavesNoFileAndKeepsTheOldOne) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
  TempDir dir;
  std::string src = realistic_package(dir);
  std::filesystem::create_directory(dir.file("ro"));
  chmod(dir.file("ro").c_str(), 0555);
  EXPECT_THROW(write_docx_files(src, dir.file("ro/out.docx"), PartReplacements{}), Error);
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("ro")));
}

TEST(Package, FailedWriteOfADamagedSourceLeavesNoFile) {
  TempDir dir;
  std::string src = realistic_package(dir);
  std::string dst = dir.file("out.docx");
  // A destination that exists already stays as it was when the write fails.
  {
    std::ofstream(dst) << "old";
  }
  PartReplacements r;
  r.set("word/document.xml", "<x/>");
  EXPECT_THROW(write_docx_files(dir.file("missing.docx"), dst, r), Error);
  EXPECT_EQ(velmora::testing::read_file(dst), "old");
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".vlm_tmp"), std::string::npos);
}

TEST(Package, BadInputsGiveChineseErrors) {
  TempDir dir;
  struct Case {
    const char* name;
    std::function<std::string()> make;
    const char* kind;
  };
  const std::vector<Case> cases = {
      {"missing file", [&] { return dir.file("nope.docx"); }, "PackageError"},
      {"not a zip",
       [&] {
         std::ofstream(dir.file("t.docx")) << "plain text, not a package";
         return dir.file("t.docx");
       },
       "PackageError"},
      {"zip without document",
       [&] {
         velmora::testing::write_zip(dir.file("nodoc.docx"), {{"a.txt", "x"}});
         return dir.file("nodoc.docx");
       },
       "PackageError"},
      {"truncated zip",
       [&] {
         std::string full = velmora::testing::read_file(realistic_package(dir));
         std::ofstream(dir.file("trunc.docx"), std::ios::binary) << full.substr(0, full.size() / 2);
         return dir.file("trunc.docx");
       },
       "PackageError"},
      {"malformed xml",
       [&] {
         velmora::testing::write_zip(dir.file("bad.docx"), {{"word/document.xml", "<w:document"}});
         return dir.file("bad.docx");
       },
       "XmlError"},
      {"invalid utf-8",
       [&] {
         velmora::testing::write_zip(dir.file("u.docx"),
                                     {{"word/document.xml", "<a>\xC3\x28</a>"}});
         return dir.file("u.docx");
       },
       "XmlError"},
      {"entity declaration",
       [&] {
         velmora::testing::write_zip(
             dir.file("e.docx"),
             {{"word/document.xml", "<!DOCTYPE a [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><a>&e;</a>"}});
         return dir.file("e.docx");
       },
       "XmlError"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = c.make();
    try {
      load(path);
      ADD_FAILURE() << "loaded";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_FALSE(e.message().empty());
    }
  }
}

// Files that are no package say what they are, where their bytes or name tell.
TEST(Package, NonPackagesAreNamed) {
  TempDir dir;
  const std::string ole = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(504, '\0');
  std::string encrypted_name;
  for (char c : std::string("EncryptedPackage")) encrypted_name += std::string{c, '\0'};
  std::string encrypted_info;
  for (char c : std::string("EncryptionInfo")) encrypted_info += std::string{c, '\0'};
  struct Case {
    std::string file;
    std::string bytes;  // "" with a folder
    std::string says;
  };
  const std::vector<Case> cases = {
      {"old.doc", ole + "Microsoft Word 97-2003" + std::string(1024, 'x'), "旧版 Word/WPS 文档"},
      {"renamed.docx", ole, "旧版 Word/WPS 文档"},
      {"locked.docx", ole + std::string(1000, '\0') + encrypted_info + encrypted_name, "已加密"},
      {"~$论文.docx", "\x05zhang" + std::string(50, ' '), "临时锁定文件"},
      {"folder.docx", "", "文件夹"},
      {"plain.docx", "just text", "文件可能已损坏"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir.file(c.file);
    if (c.bytes.empty())
      std::filesystem::create_directory(path);
    else
      std::ofstream(path, std::ios::binary) << c.bytes;
    try {
      load(path);
      ADD_FAILURE() << "loaded";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), "PackageError");
      EXPECT_NE(e.message().find(c.says), std::string::npos) << e.message();
      EXPECT_NE(e.message().find(path), std::string::npos) << e.message();
    }
  }
  // A folder as the output is named as one, by the package writer and the file writer.
  const std::string src = realistic_package(dir);
  try {
    write_docx_files(src, dir.file("folder.docx"), {});
    ADD_FAILURE() << "written";
  } catch (const Error& e) {
    EXPECT_NE(e.message().find("文件夹"), std::string::npos) << e.message();
  }
}

// A package held in memory reads like the same bytes in a file, errors included.
TEST(Package, PackageInMemoryReadsLikeAFile) {
  TempDir dir;
  const std::string path = realistic_package(dir);
  const std::string bytes = velmora::testing::read_file(path);
  auto from_file = load(path);
  auto from_memory = load_bytes(bytes, "内存中的文档");
  EXPECT_EQ(to_doc_xml(*from_memory.root), to_doc_xml(*from_file.root));
  EXPECT_EQ(from_memory.pkg->names(), from_file.pkg->names());
  EXPECT_EQ(from_memory.pkg->path(), "内存中的文档");
  ASSERT_NE(_read_zip_xml(*from_memory.pkg, "word/header1.xml"), nullptr);
  // The package stays readable after the handle moves.
  Package moved = std::move(*from_memory.pkg);
  EXPECT_TRUE(moved.read("word/document.xml").has_value());

  const std::string ole = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(504, '\0');
  auto message = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const Error& e) {
      return e.kind() + ": " + e.message();
    }
    return std::string("loaded");
  };
  for (const std::string& data : {ole, std::string("not a zip"), bytes.substr(0, bytes.size() / 2),
                                  std::string()}) {
    const std::string file = dir.file("input.docx");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << data;
    std::string want = message([&] { load(file); });
    want.replace(want.find(file), file.size(), "输入");
    EXPECT_EQ(message([&] { load_bytes(data, "输入"); }), want);
    EXPECT_EQ(want.rfind("PackageError: ", 0), 0u) << want;
  }
}

TEST(Package, DeflateBombIsRefused) {
  TempDir dir;
  // 300 MB of zeros deflates to about 300 KB; reading it whole must be refused.
  std::string path = dir.file("bomb.docx");
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  std::string zeros(300u * 1024 * 1024, ' ');
  zeros.replace(0, 3, "<a>");
  zip_source_t* s = zip_source_buffer(z, zeros.data(), zeros.size(), 0);
  zip_file_add(z, "word/document.xml", s, 0);
  zip_close(z);
  zeros = std::string();
  try {
    load(path);
    ADD_FAILURE() << "loaded";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), "PackageError");
    EXPECT_NE(e.message().find("过大"), std::string::npos);
  }
}

// Writes `declared` as the uncompressed size of member `name` in its local and central
// headers, as a forged package would.
void forge_declared_size(const std::string& path, const std::string& name, uint32_t declared) {
  std::string bytes = velmora::testing::read_file(path);
  auto patch = [&](const char* sig, std::size_t name_len_at, std::size_t name_at,
                   std::size_t size_at) {
    for (std::size_t at = bytes.find(sig); at != std::string::npos; at = bytes.find(sig, at + 4)) {
      uint16_t len = 0;
      std::memcpy(&len, bytes.data() + at + name_len_at, 2);
      if (bytes.compare(at + name_at, len, name) != 0) continue;
      std::memcpy(bytes.data() + at + size_at, &declared, 4);
    }
  };
  patch("PK\x03\x04", 26, 30, 22);  // local file header
  patch("PK\x01\x02", 28, 46, 24);  // central directory header
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Peak memory a load of `path` adds, in a child process so that no earlier test's high-water
// mark hides it.
long load_peak_growth_kb(const std::string& path) {
  pid_t pid = fork();
  if (pid == 0) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    try {
      load(path);
    } catch (const Error&) {
    }
    getrusage(RUSAGE_SELF, &after);
    const long grown_mb = (after.ru_maxrss - before.ru_maxrss) / 1024;
    _exit(static_cast<int>(std::min<long>(grown_mb, 250)));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) * 1024L : -1;
}

// A small package may declare a huge part: memory follows the bytes that come out, and a part
// that declares less than it holds is still capped.
TEST(Package, DeclaredSizesCostNoMemory) {
  TempDir dir;
  const std::string doc = velmora::testing::document_xml(velmora::testing::para("正文"));
  for (const uint32_t declared : {255u * 1024 * 1024, 3u * 1024 * 1024, 10u}) {
    SCOPED_TRACE(declared);
    const std::string path = dir.file("forged.docx");
    velmora::testing::make_docx(path, {velmora::testing::para("正文")});
    forge_declared_size(path, "word/document.xml", declared);
    const long grown = load_peak_growth_kb(path);
    ASSERT_GE(grown, 0);
    EXPECT_LT(grown, 64 * 1024) << "kB";
    // Whatever libzip makes of the lie, the answer is the text or a clear refusal.
    try {
      auto loaded = load(path);
      EXPECT_EQ(to_doc_xml(*loaded.root), to_doc_xml(*xml::parse(doc)));
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), "PackageError") << e.message();
    }
  }

  // 300 MB of spaces declared as 100 bytes: refused once the real bytes pass the cap.
  const std::string bomb = dir.file("bomb.docx");
  {
    int err = 0;
    zip_t* z = zip_open(bomb.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    std::string spaces(300u * 1024 * 1024, ' ');
    spaces.replace(0, 3, "<a>");
    zip_source_t* src = zip_source_buffer(z, spaces.data(), spaces.size(), 0);
    zip_file_add(z, "word/document.xml", src, 0);
    ASSERT_EQ(zip_close(z), 0);
  }
  forge_declared_size(bomb, "word/document.xml", 100);
  try {
    load(bomb);
    ADD_FAILURE() << "loaded";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), "PackageError") << e.message();
  }
}

// Two members of one name: refused on opening, by every reader and by the writer alike.
TEST(Package, DuplicateMemberNamesAreRefused) {
  TempDir dir;
  const std::string path = dir.file("dup.docx");
  velmora::testing::Parts parts = velmora::testing::docx_parts({velmora::testing::para("甲")});
  parts.emplace_back("word/documenX.xml",
                     velmora::testing::document_xml(velmora::testing::para("乙")));
  velmora::testing::write_zip(path, parts);
  // Same length, so only the name bytes change.
  std::string bytes = velmora::testing::read_file(path);
  for (std::size_t at = bytes.find("word/documenX.xml"); at != std::string::npos;
       at = bytes.find("word/documenX.xml", at))
    bytes.replace(at, 17, "word/document.xml");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

  const std::string before = velmora::testing::read_file(path);
  for (const auto& attempt : std::vector<std::function<void()>>{
           [&] { load(path); },
           [&] { Package p(path); },
           [&] { write_docx_files(path, dir.file("out.docx"), {}); }}) {
    try {
      attempt();
      ADD_FAILURE() << "opened";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), "PackageError");
      EXPECT_NE(e.message().find("同名部件 word/document.xml"), std::string::npos) << e.message();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.docx")));
  EXPECT_EQ(velmora::testing::read_file(path), before);
}

// Names created in `dir` while `body` runs, in order (inotify sees every one, however brief).
std::vector<std::string> names_created_during(const std::string& dir,
                                              const std::function<void()>& body) {
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(fd, 0);
  inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_MOVED_TO);
  body();
  std::vector<std::string> out;
  alignas(inotify_event) char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
    for (char* p = buf; p < buf + n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(p);
      if (ev->len) out.emplace_back(ev->name);
      p += sizeof(inotify_event) + ev->len;
    }
  }
  close(fd);
  return out;
}

// The output comes into being under its own name only, complete: no temporary file beside
// it that a run stopped by a signal (SIGKILL included) would leave behind.
TEST(Package, WriteCreatesNoFileButTheOutput) {
  TempDir dir;
  const std::string src = realistic_package(dir);
  PartReplacements r;
  r.set("word/document.xml", varied_text(3u * 1024 * 1024, 7));
  const auto created =
      names_created_during(dir.path(), [&] { write_docx_files(src, dir.file("out.docx"), r); });
  EXPECT_EQ(created, std::vector<std::string>{"out.docx"});
  EXPECT_EQ(velmora::testing::read_zip(dir.file("out.docx")).size(), 6u);

  // Over an existing output, the new file is linked in beside it for a moment and renamed
  // over it; nothing else appears and nothing is left.
  const auto again =
      names_created_during(dir.path(), [&] { write_docx_files(src, dir.file("out.docx"), r); });
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].rfind(".out.docx.vlm_tmp_", 0), 0u) << again[0];
  EXPECT_EQ(again[1], "out.docx");
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".vlm_tmp"), std::string::npos);
}

TEST(Package, UnsafeMemberNames) {
  struct Case {
    const char* name;
    bool unsafe;
  };
  const Case cases[] = {
      {"word/document.xml", false}, {"[Content_Types].xml", false}, {"_rels/.rels", false},
      {"word/media/a..b.png", false},  // two dots inside a name climb nowhere
      {"word/a:b.xml", false},         {"word/.../x", false},
      {"", true},                      {"/abs/x", true},
      {"..", true},                    {"../x", true},
      {"word/../../x", true},          {"word/..", true},
      {"a\\b", true},                  {"\\x", true},
      {"C:\\x", true},                 {"c:x", true},
      {"Z:/x", true},
      // An empty segment makes another member's name once an unzipper folds it; a folder
      // entry's closing slash is no segment.
      {"word//x.xml", true},           {"word/media//", true},
      {"a//", true},                   {"word/media/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(unsafe_member_name(c.name), c.unsafe) << c.name;
}

// A copy leaves out the source's members with unsafe names, and nothing of the system writes
// one: a replacement under such a name (a leading slash included) is refused before any file
// is made.
TEST(Package, UnsafeMembersAreNeverWritten) {
  TempDir dir;
  velmora::testing::Parts parts = velmora::testing::docx_parts({.body = velmora::testing::para("正文")});
  const std::size_t safe = parts.size();
  for (const char* name : {"../evil.sh", "/etc/x", "C:\\x", "word\\..\\..\\x"}) parts.emplace_back(name, "x");
  const std::string src = dir.file("src.docx"), dst = dir.file("out.docx");
  velmora::testing::write_zip(src, parts);
  EXPECT_EQ(unsafe_members(src), (std::vector<std::string>{"../evil.sh", "/etc/x", "C:\\x", "word\\..\\..\\x"}));
  write_docx_files(src, dst, PartReplacements{});
  std::vector<std::string> names;
  for (const auto& m : members(dst)) names.push_back(m.name);
  EXPECT_EQ(names.size(), safe);
  for (std::size_t i = 0; i < safe; ++i) EXPECT_EQ(names[i], parts[i].first);
  EXPECT_TRUE(unsafe_members(dst).empty());

  for (const char* key : {"/word/comments.xml", "../comments.xml"}) {
    SCOPED_TRACE(key);
    PartReplacements r;
    r.set(key, "<c/>");
    const std::string refused = dir.file("refused.docx");
    try {
      write_docx_files(src, refused, r);
      ADD_FAILURE() << "written";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), "PackageError");
      EXPECT_NE(e.message().find(key), std::string::npos) << e.message();
    }
    EXPECT_FALSE(std::filesystem::exists(refused));
  }
}

// Which named parts a package lacks: targets are read from the folder of the part whose
// relationships they are, escaped and in any letter case, external ones and the
// relationships of a missing part passed over.
TEST(Package, PartsNamedButMissing) {
  namespace tu = velmora::testing;
  const std::string rel_ns = "http://schemas.openxmlformats.org/package/2006/relationships";
  auto rels = [&](const std::string& inner) {
    return "<Relationships xmlns=\"" + rel_ns + "\">" + inner + "</Relationships>";
  };
  auto rel = [](const std::string& target, const std::string& mode = "") {
    return "<Relationship Id=\"r\" Type=\"t\" Target=\"" + target + "\"" +
           (mode.empty() ? "" : " TargetMode=\"" + mode + "\"") + "/>";
  };
  auto with_overrides = [](const std::string& overrides) {
    std::string ct = tu::content_types_xml(false);
    return ct.insert(ct.rfind("</Types>"), overrides);
  };
  struct Case {
    const char* what;
    tu::Parts extra;
    std::vector<std::string> missing;
  };
  const std::vector<Case> cases = {
      {"a header's picture, from the header's folder",
       {{"word/header1.xml", "<w:hdr xmlns:w=\"" + W + "\"/>"},
        {"word/_rels/header1.xml.rels", rels(rel("media/image2.png") + rel("/word/media/image3.png"))},
        {"word/media/image3.png", "png"}},
       {"word/media/image2.png"}},
      {"the package's own relationships",
       {{"_rels/.rels", rels(rel("word/document.xml") + rel("docProps/core.xml") + rel("./docProps/app.xml"))},
        {"docProps/app.xml", "<a/>"}},
       {"docProps/core.xml"}},
      {"relationships of a part the package lacks", {{"word/_rels/footer9.xml.rels", rels(rel("gone.png"))}}, {}},
      {"external, escaped, other case, a fragment, the same part twice",
       {{"word/_rels/header1.xml.rels",
         rels(rel("http://example.org/x", "External") + rel("media/a%20b.png") + rel("MEDIA/A%20B.PNG#x") +
              rel("c.png") + rel("./c.png"))},
        {"word/header1.xml", "<w:hdr xmlns:w=\"" + W + "\"/>"},
        {"word/media/a b.png", "png"}},
       {"word/c.png"}},
      {"a target above the package", {{"word/_rels/header1.xml.rels", rels(rel("../../x.png"))}, {"word/header1.xml", "<w:hdr/>"}},
       {"../../x.png"}},
      {"content-type overrides",
       {{"[Content_Types].xml", with_overrides("<Override PartName=\"/word/numbering.xml\" ContentType=\"x\"/>"
                                               "<Override PartName=\"/WORD/document.xml\" ContentType=\"x\"/>")}},
       {"word/numbering.xml"}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tu::Parts parts = tu::docx_parts({.body = tu::para("正文")});
    for (const auto& [name, data] : c.extra) {
      auto same = std::find_if(parts.begin(), parts.end(), [&](const auto& p) { return p.first == name; });
      if (same != parts.end())
        same->second = data;
      else
        parts.emplace_back(name, data);
    }
    const std::string path = dir.file("p.docx");
    tu::write_zip(path, parts);
    EXPECT_EQ(missing_parts(path), c.missing);
  }
  EXPECT_TRUE(missing_parts(dir.file("none.docx")).empty());
}

}  // namespace
}  // namespace velmora::docxutils
