#include "core/docx/package.h"

#include <zip.h>

#include <cstdio>
#include <ctime>
#include <unistd.h>

#include "base/error.h"
#include "base/files.h"
#include "xml/parse.h"
#include "xml/serialize.h"

namespace velmora::docxutils {

namespace {

[[noreturn]] void fail(const std::string& msg) { throw Error("PackageError", msg); }

}  // namespace

void PartReplacements::set(const std::string& name, std::string text) {
  for (auto& [k, v] : items_) {
    if (k == name) {
      v = std::move(text);
      return;
    }
  }
  items_.emplace_back(name, std::move(text));
}

const std::string* PartReplacements::get(const std::string& name) const {
  for (const auto& [k, v] : items_)
    if (k == name) return &v;
  return nullptr;
}

Package::Package(const std::string& path) : path_(path) {
  if (!files::exists(path)) fail("找不到文件：" + path);
  int err = 0;
  z_ = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z_) {
    if (err == ZIP_ER_NOZIP || err == ZIP_ER_INCONS)
      fail("不是有效的 .docx 文件（无法作为 ZIP 压缩包打开，文件可能已损坏）：" + path);
    if (err == ZIP_ER_OPEN || err == ZIP_ER_READ)
      fail("无法读取文件（没有读取权限或文件被占用）：" + path);
    fail("无法打开文档：" + path);
  }
}

Package::~Package() {
  if (z_) zip_discard(z_);
}

Package::Package(Package&& o) noexcept : path_(std::move(o.path_)), z_(o.z_) { o.z_ = nullptr; }

std::vector<std::string> Package::names() const {
  std::vector<std::string> out;
  zip_int64_t n = zip_get_num_entries(z_, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* nm = zip_get_name(z_, static_cast<zip_uint64_t>(i), 0);
    if (nm) out.emplace_back(nm);
  }
  return out;
}

bool Package::has(const std::string& name) const {
  return zip_name_locate(z_, name.c_str(), 0) >= 0;
}

std::optional<std::string> Package::read(const std::string& name) const {
  zip_int64_t idx = zip_name_locate(z_, name.c_str(), 0);
  if (idx < 0) return std::nullopt;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(z_, static_cast<zip_uint64_t>(idx), 0, &st) != 0)
    fail("文档已损坏，无法读取部件 " + name);
  if ((st.valid & ZIP_STAT_SIZE) && st.size > MAX_PART_BYTES)
    fail("文档部件 " + name + " 解压后过大，拒绝处理（可能是损坏或恶意构造的文件）");
  zip_file_t* f = zip_fopen_index(z_, static_cast<zip_uint64_t>(idx), 0);
  if (!f) fail("文档已损坏，无法读取部件 " + name);
  std::string data;
  if (st.valid & ZIP_STAT_SIZE) data.reserve(static_cast<std::size_t>(st.size));
  char buf[65536];
  for (;;) {
    zip_int64_t n = zip_fread(f, buf, sizeof buf);
    if (n < 0) {
      zip_fclose(f);
      fail("文档已损坏（部件 " + name + " 数据不完整或校验失败）");
    }
    if (n == 0) break;
    // The declared size can lie; the cap holds for the bytes that actually inflate.
    if (data.size() + static_cast<std::size_t>(n) > MAX_PART_BYTES) {
      zip_fclose(f);
      fail("文档部件 " + name + " 解压后过大，拒绝处理（可能是损坏或恶意构造的文件）");
    }
    data.append(buf, static_cast<std::size_t>(n));
  }
  if (zip_fclose(f) != 0) fail("文档已损坏（部件 " + name + " 校验失败）");
  return data;
}

void reg_ns() {
  xml::register_namespace("w", W);
  xml::register_namespace("wp", WP);
  xml::register_namespace("a", A);
  xml::register_namespace("pic", PIC);
}

Loaded load(const std::string& path) {
  Loaded out;
  out.pkg = std::make_unique<Package>(path);
  auto data = out.pkg->read("word/document.xml");
  if (!data) fail("不是有效的 Word 文档（缺少 word/document.xml）：" + path);
  out.root = xml::parse(*data, "文档部件 word/document.xml");
  return out;
}

std::unique_ptr<xml::Element> _read_zip_xml(const Package& z, const std::string& name) {
  auto data = z.read(name);
  if (!data) return nullptr;
  return xml::parse(*data, "文档部件 " + name);
}

std::string to_doc_xml(const xml::Element& root) {
  reg_ns();
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  out += xml::serialize(root, w("t"));
  return out;
}

namespace {

// Owns the archive being written and removes its temporary file unless committed.
struct Output {
  std::string tmp;
  zip_t* z = nullptr;
  ~Output() {
    if (z) zip_discard(z);
    if (!tmp.empty()) ::unlink(tmp.c_str());
  }
};

void set_entry(zip_t* z, zip_int64_t idx, zip_int32_t method, time_t mtime, bool has_attrs,
               zip_uint8_t opsys, zip_uint32_t attrs, const std::string& name) {
  auto i = static_cast<zip_uint64_t>(idx);
  if (zip_set_file_compression(z, i, method, 0) != 0 || zip_file_set_mtime(z, i, mtime, 0) != 0 ||
      (has_attrs && zip_file_set_external_attributes(z, i, 0, opsys, attrs) != 0))
    fail("写入输出文档失败（部件 " + name + "）");
}

}  // namespace

void write_docx_files(const std::string& src_zip_path, const std::string& dst_path,
                      const PartReplacements& replacements) {
  reg_ns();
  if (src_zip_path == dst_path || files::same_file(src_zip_path, dst_path))
    fail("输出文件不能与输入文件相同，请另选保存位置：" + dst_path);
  Package src(src_zip_path);

  Output out;
  out.tmp = files::temp_sibling(dst_path);
  int err = 0;
  out.z = zip_open(out.tmp.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
  if (!out.z) fail("无法创建输出文件（目录不存在或没有写权限）：" + dst_path);

  std::vector<std::string> written;
  zip_int64_t n = zip_get_num_entries(src.handle(), 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    auto ui = static_cast<zip_uint64_t>(i);
    const char* cname = zip_get_name(src.handle(), ui, 0);
    if (!cname) fail("源文档已损坏，无法读取成员列表");
    std::string name = cname;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(src.handle(), ui, 0, &st) != 0) fail("源文档已损坏（成员 " + name + "）");
    zip_uint8_t opsys = 0;
    zip_uint32_t attrs = 0;
    bool has_attrs = zip_file_get_external_attributes(src.handle(), ui, 0, &opsys, &attrs) == 0;
    zip_int32_t method = (st.valid & ZIP_STAT_COMP_METHOD) ? static_cast<zip_int32_t>(st.comp_method)
                                                           : ZIP_CM_DEFLATE;
    time_t mtime = (st.valid & ZIP_STAT_MTIME) ? st.mtime : std::time(nullptr);

    zip_source_t* source = nullptr;
    const std::string* repl = replacements.get(name);
    if (repl) {
      source = zip_source_buffer(out.z, repl->data(), repl->size(), 0);
      if (method != ZIP_CM_STORE && method != ZIP_CM_DEFLATE) method = ZIP_CM_DEFLATE;
    } else {
      // Unchanged members are copied as their compressed bytes: identical content, no
      // inflate/deflate round trip.
      source = zip_source_zip(out.z, src.handle(), ui, ZIP_FL_COMPRESSED, 0, -1);
    }
    if (!source) fail("写入输出文档失败（部件 " + name + "）");
    zip_int64_t idx = zip_file_add(out.z, name.c_str(), source, ZIP_FL_ENC_GUESS);
    if (idx < 0) {
      zip_source_free(source);
      fail("写入输出文档失败（部件 " + name + " 重复或无法添加）");
    }
    set_entry(out.z, idx, method, mtime, has_attrs, opsys, attrs, name);
    written.push_back(name);
  }
  for (const auto& [name, text] : replacements.items()) {
    bool done = false;
    for (const auto& w : written)
      if (w == name) done = true;
    if (done) continue;
    zip_source_t* source = zip_source_buffer(out.z, text.data(), text.size(), 0);
    if (!source) fail("写入输出文档失败（部件 " + name + "）");
    zip_int64_t idx = zip_file_add(out.z, name.c_str(), source, ZIP_FL_ENC_GUESS);
    if (idx < 0) {
      zip_source_free(source);
      fail("写入输出文档失败（部件 " + name + " 无法添加）");
    }
    set_entry(out.z, idx, ZIP_CM_DEFLATE, std::time(nullptr), false, 0, 0, name);
    written.push_back(name);
  }
  if (zip_close(out.z) != 0) {
    std::string why = zip_strerror(out.z);
    fail("写入输出文档失败（磁盘已满、文件被占用或源文档已损坏）：" + dst_path);
  }
  out.z = nullptr;
  if (std::rename(out.tmp.c_str(), dst_path.c_str()) != 0)
    fail("无法保存输出文件（文件被占用或没有写权限）：" + dst_path);
  out.tmp.clear();
}

void write_docx(const std::string& src_zip_path, const std::string& dst_path,
                const std::string& new_document_xml) {
  PartReplacements r;
  r.set("word/document.xml", new_document_xml);
  write_docx_files(src_zip_path, dst_path, r);
}

}  // namespace velmora::docxutils
