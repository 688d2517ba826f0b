#include "core/docx/package.h"
#include "core/docx/paper_numbers.h"
#include "core/docx/paragraphs.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "base/error.h"
#include "base/files.h"
#include "base/parallel.h"
#include "base/text.h"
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

namespace {

constexpr std::string_view OLE_MAGIC = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// What bytes that are no ZIP archive are, where they tell: an OLE compound file is an old
// binary document, or a password-protected one when it holds an "EncryptedPackage" stream
// (stream names of its directory are UTF-16LE).
std::string not_a_package_message(std::string_view bytes, const std::string& name) {
  if (bytes.substr(0, OLE_MAGIC.size()) == OLE_MAGIC) {
    std::string encrypted;
    for (char c : std::string_view("EncryptedPackage")) {
      encrypted.push_back(c);
      encrypted.push_back('\0');
    }
    if (bytes.find(encrypted) != std::string_view::npos)
      return "文档已加密（设置了打开密码），无法读取；请在 Word 中取消密码、另存为 .docx 后再试：" +
             name;
    return "这是旧版 Word/WPS 文档（.doc/.wps 格式），不是 .docx；请在 Word 或 WPS 中另存为 .docx "
           "后再试：" + name;
  }
  return "不是有效的 .docx 文件（无法作为 ZIP 压缩包打开，文件可能已损坏）：" + name;
}

// The same for a file, which may also be the lock file Word keeps beside an open document.
std::string not_a_package_message(const std::string& path) {
  const std::string base = std::filesystem::path(path).filename().string();
  if (base.rfind("~$", 0) == 0)
    return "这是 Word 打开文档时生成的临时锁定文件（文件名以 ~$ 开头），不是文档本身；"
           "请选择同一文件夹中不带 ~$ 的原文件：" + path;
  char magic[OLE_MAGIC.size()] = {};
  std::ifstream(path, std::ios::binary).read(magic, sizeof magic);
  std::string bytes(magic, sizeof magic);
  if (bytes == OLE_MAGIC) {
    try {
      bytes = files::read_file(path);
    } catch (const Error&) {
    }
  }
  return not_a_package_message(bytes, path);
}

}  // namespace

Package::Package(const std::string& path) : path_(path) {
  if (!files::exists(path)) fail("找不到文件：" + path);
  {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
      fail("输入路径是一个文件夹，不是文件，请选择 .docx 文档：" + path);
  }
  int err = 0;
  z_ = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z_) {
    if (err == ZIP_ER_NOZIP || err == ZIP_ER_INCONS) fail(not_a_package_message(path));
    if (err == ZIP_ER_OPEN || err == ZIP_ER_READ)
      fail("无法读取文件（没有读取权限或文件被占用）：" + path);
    fail("无法打开文档：" + path);
  }
  refuse_duplicate_names();
}

Package::Package(std::string bytes, const std::string& name)
    : path_(name), bytes_(std::make_unique<std::string>(std::move(bytes))) {
  // libzip takes an empty buffer for an empty archive; an empty file it calls no archive.
  if (bytes_->empty()) fail(not_a_package_message(*bytes_, name));
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(bytes_->data(), bytes_->size(), 0, &err);
  if (src) {
    z_ = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!z_) zip_source_free(src);  // not taken over on failure
  }
  const int code = zip_error_code_zip(&err);
  zip_error_fini(&err);
  if (!z_) {
    if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS) fail(not_a_package_message(*bytes_, name));
    fail("无法打开文档：" + name);
  }
  refuse_duplicate_names();
}

Package Package::from_bytes(std::string bytes, const std::string& name) {
  return Package(std::move(bytes), name);
}

// Two members of one name make a package that readers disagree on (one takes the first
// copy, another the last, a writer cannot copy both): refuse it before anything is read.
void Package::refuse_duplicate_names() {
  std::unordered_set<std::string_view> seen;
  const zip_int64_t n = zip_get_num_entries(z_, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* nm = zip_get_name(z_, static_cast<zip_uint64_t>(i), 0);
    if (nm && !seen.insert(nm).second) {
      const std::string dup = nm;
      zip_discard(z_);
      z_ = nullptr;
      fail("文档已损坏或被篡改（压缩包中有两个同名部件 " + dup + "），拒绝处理：" + path_);
    }
  }
}

Package::~Package() {
  if (z_) zip_discard(z_);
}

Package::Package(Package&& o) noexcept
    : path_(std::move(o.path_)), bytes_(std::move(o.bytes_)), z_(o.z_) {
  o.z_ = nullptr;
}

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

namespace {

// Opens member `name` for reading, after the checks every read makes; nullptr when the
// package has no such member. `st` gets the member's stat.
zip_file_t* open_member(zip_t* z, const std::string& name, zip_stat_t& st) {
  zip_int64_t idx = zip_name_locate(z, name.c_str(), 0);
  if (idx < 0) return nullptr;
  zip_stat_init(&st);
  if (zip_stat_index(z, static_cast<zip_uint64_t>(idx), 0, &st) != 0)
    fail("文档已损坏，无法读取部件 " + name);
  if ((st.valid & ZIP_STAT_SIZE) && st.size > MAX_PART_BYTES)
    fail("文档部件 " + name + " 解压后过大，拒绝处理（可能是损坏或恶意构造的文件）");
  zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(idx), 0);
  if (!f) fail("文档已损坏，无法读取部件 " + name);
  return f;
}

// A member's declared size is only a claim (a 40 KB package may declare 255 MB), so no
// buffer is sized by it beyond this: memory grows with the bytes that really come out.
constexpr std::size_t kFirstBuffer = 1024 * 1024;

[[noreturn]] void too_large(zip_file_t* f, const std::string& name) {
  zip_fclose(f);
  fail("文档部件 " + name + " 解压后过大，拒绝处理（可能是损坏或恶意构造的文件）");
}

[[noreturn]] void broken_member(zip_file_t* f, const std::string& name) {
  zip_fclose(f);
  fail("文档已损坏（部件 " + name + " 数据不完整或校验失败）");
}

// Fills `buf` from position `got` up to its size or the member's end; the new fill level.
std::size_t fill(zip_file_t* f, const std::string& name, std::string& buf, std::size_t got) {
  while (got < buf.size()) {
    zip_int64_t n = zip_fread(f, buf.data() + got, buf.size() - got);
    if (n < 0) broken_member(f, name);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

void close_member(zip_file_t* f, const std::string& name) {
  if (zip_fclose(f) != 0) fail("文档已损坏（部件 " + name + " 校验失败）");
}

// Inflates the open member `f` whole and closes it. The buffer starts at the declared size
// (at most kFirstBuffer) and doubles as the data comes; the cap holds for the bytes that
// actually come out.
std::string inflate_member(zip_file_t* f, const std::string& name, const zip_stat_t& st) {
  const std::size_t declared =
      (st.valid & ZIP_STAT_SIZE) ? static_cast<std::size_t>(st.size) : 0;
  // One byte more than declared, so that a truthful size is known complete without a second
  // round (and a lying one shows at once).
  std::string data(std::min(declared, kFirstBuffer) + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    got = fill(f, name, data, got);
    if (got < data.size()) break;
    if (got > MAX_PART_BYTES) too_large(f, name);
    data.resize(std::min<std::size_t>(data.size() * 2, MAX_PART_BYTES + 1));
  }
  close_member(f, name);
  data.resize(got);
  return data;
}

// Members declared from this size on are parsed while they are inflated, on two threads.
constexpr std::size_t kOverlapFrom = 1024 * 1024;
constexpr std::size_t kOverlapStep = 1024 * 1024;

// The tree of member `name`, or nullptr when there is none. A large member is inflated on a
// helper thread, piece by piece, while Expat parses the pieces that have come out so far.
// Everything that goes wrong is reported as a plain read and then parse would report it: a
// damaged member (PackageError) before malformed text (XmlError).
const xml::Limits& part_limits() {
  static const xml::Limits limits = [] {
    xml::Limits l;
    l.max_units = MAX_PART_UNITS;
    l.weights = {{w("p"), PARAGRAPH_UNITS}, {w("t"), TEXT_UNITS}};
    l.counted_label = "段落、文字和元素";
    return l;
  }();
  return limits;
}

std::unique_ptr<xml::Element> parse_member(zip_t* z, const std::string& name,
                                           const std::string& what) {
  const xml::Limits& limits = part_limits();
  zip_stat_t st;
  zip_file_t* f = open_member(z, name, st);
  if (!f) return nullptr;
  // With more than one core a large member is inflated first and then parsed in runs side
  // by side, which beats parsing it on one core while it is inflated.
  const unsigned cores = usable_cores();
  if (!(st.valid & ZIP_STAT_SIZE) || st.size < kOverlapFrom || cores > 1)
    return xml::parse(inflate_member(f, name, st), what, cores, limits);

  struct Shared {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::string> pieces;  // inflated, not yet parsed
    bool done = false;
    std::exception_ptr error;
  } sh;
  auto inflate = [&]() {
    try {
      std::size_t total = 0;
      for (;;) {
        std::string piece(kOverlapStep, '\0');
        const std::size_t got = fill(f, name, piece, 0);
        total += got;
        if (total > MAX_PART_BYTES) too_large(f, name);
        piece.resize(got);
        if (got > 0) {
          std::lock_guard<std::mutex> lock(sh.m);
          sh.pieces.push_back(std::move(piece));
          sh.cv.notify_one();
        }
        if (got < kOverlapStep) break;
      }
      close_member(f, name);
    } catch (...) {
      std::lock_guard<std::mutex> lock(sh.m);
      sh.error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(sh.m);
    sh.done = true;
    sh.cv.notify_one();
  };
  std::thread helper;
  try {
    helper = std::thread(inflate);
  } catch (const std::system_error&) {
    inflate();  // no second thread: inflate first, then parse what came out
  }
  struct Join {
    std::thread& t;
    ~Join() {
      if (t.joinable()) t.join();
    }
  } join{helper};

  std::string current;  // the piece handed to the parser, alive until the next call
  auto next = [&]() -> std::string_view {
    std::unique_lock<std::mutex> lock(sh.m);
    sh.cv.wait(lock, [&] { return !sh.pieces.empty() || sh.done; });
    if (sh.error || sh.pieces.empty()) return {};  // a read error is the one reported
    current = std::move(sh.pieces.front());
    sh.pieces.pop_front();
    return current;
  };
  std::unique_ptr<xml::Element> root;
  std::exception_ptr parse_error;
  try {
    root = xml::parse_pieces(next, what, limits);
  } catch (...) {
    parse_error = std::current_exception();
  }
  if (helper.joinable()) helper.join();
  if (sh.error) std::rethrow_exception(sh.error);
  if (parse_error) std::rethrow_exception(parse_error);
  return root;
}

}  // namespace

std::optional<std::string> Package::read(const std::string& name) const {
  zip_stat_t st;
  zip_file_t* f = open_member(z_, name, st);
  if (!f) return std::nullopt;
  return inflate_member(f, name, st);
}

xml::Name w(std::string_view local) {
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  thread_local std::unordered_map<std::string, xml::Name, Hash, std::equal_to<>> asked;
  if (auto it = asked.find(local); it != asked.end()) return it->second;
  xml::Name n(WR + std::string(local));
  if (asked.size() < 1024) asked.emplace(std::string(local), n);  // the code's own names
  return n;
}

void reg_ns() {
  xml::register_namespace("w", W);
  xml::register_namespace("wp", WP);
  xml::register_namespace("a", A);
  xml::register_namespace("pic", PIC);
}

namespace {

Loaded load_package(std::unique_ptr<Package> pkg) {
  Loaded out;
  out.pkg = std::move(pkg);
  out.root = parse_member(out.pkg->handle(), "word/document.xml", "文档部件 word/document.xml");
  if (!out.root) fail("不是有效的 Word 文档（缺少 word/document.xml）：" + out.pkg->path());
  return out;
}

}  // namespace

namespace {

// Which file stood at a path, and in which state: the same file unchanged has the same
// identity.
using files::FileIdentity;
using files::identify;

struct KeptTree {
  std::mutex m;
  int scopes = 0;
  FileIdentity id;
  std::unique_ptr<xml::Element> root;
  std::shared_ptr<const std::vector<ParagraphRecord>> records;  // of `root`, when handed on
  std::shared_ptr<const structure::Reading> reading;  // made from `records`
  // One other part's tree, of the file `part_id`.
  FileIdentity part_id;
  std::string part_name;
  std::unique_ptr<xml::Element> part_root;
  // The file each tree load() handed out was read from, for give_back.
  std::unordered_map<const xml::Element*, FileIdentity> read_from;
};

KeptTree& kept() {
  static KeptTree k;
  return k;
}

bool reuse_active() {
  KeptTree& k = kept();
  std::lock_guard<std::mutex> lock(k.m);
  return k.scopes > 0;
}

// Keeps `root` (and its records, if any) for `id`; the tree kept before goes (outside the
// lock: a large tree takes a while to take apart).
void keep(const FileIdentity& id, std::unique_ptr<xml::Element> root,
          std::shared_ptr<const std::vector<ParagraphRecord>> records = nullptr,
          std::shared_ptr<const structure::Reading> reading = nullptr) {
  KeptTree& k = kept();
  {
    std::lock_guard<std::mutex> lock(k.m);
    if (k.scopes == 0) return;  // `root` goes with this call
    k.id = id;
    k.root.swap(root);
    k.records.swap(records);
    k.reading.swap(reading);
  }
}

}  // namespace

TreeReuse::TreeReuse() {
  KeptTree& k = kept();
  std::lock_guard<std::mutex> lock(k.m);
  ++k.scopes;
}

TreeReuse::~TreeReuse() {
  KeptTree& k = kept();
  std::unique_ptr<xml::Element> gone;
  std::shared_ptr<const std::vector<ParagraphRecord>> gone_records;
  std::shared_ptr<const structure::Reading> gone_reading;
  std::unique_ptr<xml::Element> gone_part;
  std::lock_guard<std::mutex> lock(k.m);
  if (--k.scopes == 0) {
    gone.swap(k.root);
    gone_records.swap(k.records);
    gone_reading.swap(k.reading);
    gone_part.swap(k.part_root);
    k.part_name.clear();
    k.read_from.clear();
  }
}

void offer_document(const std::string& path, std::unique_ptr<xml::Element> root) {
  if (!root || !reuse_active()) return;
  if (auto id = identify(path)) keep(*id, std::move(root));
}

void offer_part(const std::string& path, const std::string& part, std::unique_ptr<xml::Element> root) {
  if (!root || !reuse_active()) return;
  const std::optional<FileIdentity> id = identify(path);
  if (!id) return;
  KeptTree& k = kept();
  std::lock_guard<std::mutex> lock(k.m);
  if (k.scopes == 0) return;
  k.part_id = *id;
  k.part_name = part;
  k.part_root.swap(root);  // the tree kept before goes with `root`, after the lock
}

std::optional<std::string> kept_part_tag(const std::string& path, const std::string& part) {
  if (!reuse_active()) return std::nullopt;
  const std::optional<FileIdentity> id = identify(path);
  if (!id) return std::nullopt;
  KeptTree& k = kept();
  std::lock_guard<std::mutex> lock(k.m);
  if (!k.part_root || !(k.part_id == *id) || k.part_name != part) return std::nullopt;
  return k.part_root->tag.str();
}

std::unique_ptr<xml::Element> take_part(const std::string& path, const std::string& part) {
  if (!reuse_active()) return nullptr;
  const std::optional<FileIdentity> id = identify(path);
  if (!id) return nullptr;
  KeptTree& k = kept();
  std::lock_guard<std::mutex> lock(k.m);
  if (!k.part_root || !(k.part_id == *id) || k.part_name != part) return nullptr;
  k.part_name.clear();
  return std::move(k.part_root);
}

void give_back(Loaded&& doc) { give_back(std::move(doc), std::vector<ParagraphRecord>{}); }

void give_back(Loaded&& doc, std::vector<ParagraphRecord>&& records,
               std::shared_ptr<const structure::Reading> reading) {
  if (!doc.root) return;
  std::optional<FileIdentity> id;
  {
    KeptTree& k = kept();
    std::lock_guard<std::mutex> lock(k.m);
    auto it = k.read_from.find(doc.root.get());
    if (it == k.read_from.end()) return;
    id = it->second;
    k.read_from.erase(it);
  }
  std::shared_ptr<const std::vector<ParagraphRecord>> kept_records;
  if (!records.empty())
    kept_records = std::make_shared<const std::vector<ParagraphRecord>>(std::move(records));
  // A reading belongs to the records it was made from.
  if (!kept_records) reading.reset();
  keep(*id, std::move(doc.root), std::move(kept_records), std::move(reading));
}

Loaded load(const std::string& path) {
  if (!reuse_active()) return load_package(std::make_unique<Package>(path));
  const std::optional<FileIdentity> id = identify(path);
  std::unique_ptr<xml::Element> taken;
  std::shared_ptr<const std::vector<ParagraphRecord>> records;
  std::shared_ptr<const structure::Reading> reading;
  if (id) {
    KeptTree& k = kept();
    std::lock_guard<std::mutex> lock(k.m);
    if (k.root && k.id == *id) {
      taken = std::move(k.root);
      records = std::move(k.records);
      reading = std::move(k.reading);
    }
  }
  Loaded out;
  if (taken) {
    out.pkg = std::make_unique<Package>(path);
    out.root = std::move(taken);
    out.records = std::move(records);
    out.reading = std::move(reading);
  } else {
    out = load_package(std::make_unique<Package>(path));
  }
  if (id) {
    KeptTree& k = kept();
    std::lock_guard<std::mutex> lock(k.m);
    if (k.scopes > 0) k.read_from[out.root.get()] = *id;
  }
  return out;
}

std::shared_ptr<const std::vector<ParagraphRecord>> paragraphs_of(const Loaded& doc) {
  if (doc.records) return doc.records;
  return std::make_shared<const std::vector<ParagraphRecord>>(paragraphs(*doc.root));
}

Loaded load_bytes(std::string bytes, const std::string& name) {
  return load_package(std::make_unique<Package>(Package::from_bytes(std::move(bytes), name)));
}

std::unique_ptr<xml::Element> _read_zip_xml(const Package& z, const std::string& name) {
  return parse_member(z.handle(), name, "文档部件 " + name);
}

namespace {

// The part the document's relationships name with a type ending in `type_suffix`, else
// `fallback`. Throws what reading the relationships throws.
std::string related_part_name(const Package& pkg, std::string_view type_suffix, const std::string& fallback) {
  static const std::string REL = "{http://schemas.openxmlformats.org/package/2006/relationships}";
  if (auto rels = _read_zip_xml(pkg, "word/_rels/document.xml.rels"))
    for (const xml::Element* r : rels->findall(REL + "Relationship"))
      if (text::ends_with(r->get_or("Type"), type_suffix)) {
        const std::string target = r->get_or("Target");
        if (!target.empty() && target.find("..") == std::string::npos)
          return target.front() == '/' ? target.substr(1) : "word/" + target;
        break;
      }
  return fallback;
}

}  // namespace

std::unique_ptr<xml::Element> read_related_part(const Package& pkg, std::string_view type_suffix,
                                                const std::string& fallback) {
  try {
    return _read_zip_xml(pkg, related_part_name(pkg, type_suffix, fallback));
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool has_related_part(const Package& pkg, std::string_view type_suffix, const std::string& fallback) {
  try {
    return pkg.has(related_part_name(pkg, type_suffix, fallback));
  } catch (const std::exception&) {
    return pkg.has(fallback);
  }
}

std::vector<std::string> unreadable_parts(const std::string& path) {
  std::vector<std::string> out;
  try {
    const Package pkg(path);
    for (const std::string& name : pkg.names()) {
      if (!(name.ends_with(".xml") || name.ends_with(".rels"))) continue;
      if (unsafe_member_name(name)) continue;
      if (name == "word/document.xml" || name == "word/styles.xml") continue;
      bool ok = false;
      try {
        const std::optional<std::string> text = pkg.read(name);
        ok = text && xml::well_formed(*text);
      } catch (const Error&) {
        // A member that cannot even be inflated is as unreadable as one that does not parse.
      }
      if (!ok) out.push_back(name);
    }
  } catch (const Error&) {
    return {};
  }
  return out;
}

std::optional<std::string> folded_member_path(std::string_view path) {
  std::vector<std::string> parts;
  for (const std::string& seg : text::split(path, "/")) {
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    parts.push_back(seg);
  }
  return text::join(parts, "/");
}

bool unsafe_member_name(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return true;
  const unsigned char first = static_cast<unsigned char>(name.front());
  if (name.size() >= 2 && name[1] == ':' && ((first | 0x20) >= 'a' && (first | 0x20) <= 'z')) return true;
  for (std::size_t from = 0; from <= name.size();) {
    std::size_t to = name.find('/', from);
    if (to == std::string_view::npos) to = name.size();
    const std::string_view segment = name.substr(from, to - from);
    if (segment == "..") return true;
    // "word//x.xml": unzippers fold it into word/x.xml, another member's name, while the
    // packaging rules know no such part. A slash at the very end marks a folder entry.
    if (segment.empty() && to < name.size()) return true;
    from = to + 1;
  }
  return false;
}

std::vector<std::string> unsafe_members(const std::string& path) {
  std::vector<std::string> out;
  try {
    const Package pkg(path);
    for (const std::string& name : pkg.names())
      if (unsafe_member_name(name)) out.push_back(name);
  } catch (const Error&) {
    return {};
  }
  return out;
}

namespace {

// Part names compare without regard to ASCII case, as the packaging rules have it.
std::string folded(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// "%20" and the like in a part name as a relationship or an override writes it.
std::string percent_decoded(std::string_view s) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The member a relationship target names, from the folder `base` ("word/", or "" for the
// package's own relationships); none when it climbs out of the package.
std::optional<std::string> target_member(const std::string& base, std::string_view target) {
  const std::string path = target.front() == '/' ? std::string(target.substr(1)) : base + std::string(target);
  return folded_member_path(percent_decoded(path));
}

const std::string REL_NS_PREFIX = "{http://schemas.openxmlformats.org/package/2006/relationships}";
const std::string CT_NS_PREFIX = "{http://schemas.openxmlformats.org/package/2006/content-types}";

std::vector<std::string> missing_parts_of(const Package& pkg) {
  const std::vector<std::string> names = pkg.names();
  std::unordered_set<std::string> present;
  for (const std::string& n : names)
    if (!unsafe_member_name(n)) present.insert(folded(n));
  std::vector<std::string> out;
  std::unordered_set<std::string> named;
  auto lacks = [&](const std::string& part) {
    if (!present.count(folded(part)) && named.insert(folded(part)).second) out.push_back(part);
  };
  // Relationships: "dir/_rels/name.rels" belongs to the part "dir/name", "_rels/.rels" to the
  // package.
  for (const std::string& n : names) {
    if (unsafe_member_name(n) || !n.ends_with(".rels")) continue;
    const std::size_t folder = n.rfind("_rels/");
    if (folder == std::string::npos || (folder > 0 && n[folder - 1] != '/') ||
        n.find('/', folder + 6) != std::string::npos)
      continue;
    const std::string base = n.substr(0, folder);
    const std::string source = base + n.substr(folder + 6, n.size() - folder - 6 - 5);
    if (source != base && !present.count(folded(source))) continue;
    std::unique_ptr<xml::Element> rels;
    try {
      rels = _read_zip_xml(pkg, n);
    } catch (const Error&) {
      continue;  // named among the parts that do not parse
    }
    if (!rels) continue;
    for (const xml::Element* r : rels->findall(REL_NS_PREFIX + "Relationship")) {
      if (r->get_or("TargetMode") == "External") continue;
      std::string target = r->get_or("Target");
      if (auto hash = target.find('#'); hash != std::string::npos) target.resize(hash);
      if (target.empty()) continue;
      const std::optional<std::string> member = target_member(base, target);
      if (!member) {
        lacks(target);
      } else if (!member->empty()) {
        lacks(*member);
      }
    }
  }
  std::unique_ptr<xml::Element> types;
  try {
    types = _read_zip_xml(pkg, "[Content_Types].xml");
  } catch (const Error&) {
  }
  if (types)
    for (const xml::Element* o : types->findall(CT_NS_PREFIX + "Override")) {
      const std::string part = o->get_or("PartName");
      if (part.empty()) continue;
      if (const std::optional<std::string> member = target_member("", part))
        if (!member->empty()) lacks(*member);
    }
  return out;
}

}  // namespace

std::vector<std::string> missing_parts(const std::string& path) {
  try {
    const Package pkg(path);
    return missing_parts_of(pkg);
  } catch (const Error&) {
    return {};
  }
}

std::vector<std::string> package_warnings(const std::string& path) {
  std::vector<std::string> out;
  for (const std::string& name : unreadable_parts(path))
    out.push_back(name + " 不是有效的 XML，本程序未读取也未修改它；Word 打开此文档时可能报错");
  for (const std::string& name : missing_parts(path)) {
    if (name == "word/styles.xml")
      out.push_back(name + " 登记在文档的关系或内容类型中，但文档里没有这个部件，本程序按文档没有样式处理；"
                           "Word 打开此文档时可能报错");
    else
      out.push_back(name + " 登记在文档的关系或内容类型中，但文档里没有这个部件，本程序未补写它，也不新增对它的引用；"
                           "Word 打开此文档时可能报错");
  }
  for (const std::string& name : unsafe_members(path))
    out.push_back("压缩包成员名 " + name + " 不安全（绝对路径、含“..”或空的路径段、反斜杠或盘符，解压时可能写到文件夹之外或与其他成员重名），"
                  "本程序写出的文档都不含这个成员");
  for (const std::string& note : paper_number_notes(path)) out.push_back(note);
  return out;
}

std::vector<std::string> paper_number_notes(const std::string& path) {
  std::vector<std::string> out;
  try {
    const Package pkg(path);
    for (std::string_view part : NUMBER_PARTS) {
      const std::optional<std::string> text = pkg.read(std::string(part));
      if (!text) continue;
      for (const PaperNumberFault& f : paper_number_faults(*text)) out.push_back(paper_number_note(part, f));
    }
  } catch (const Error&) {
    return {};
  }
  return out;
}

std::string to_doc_xml(const xml::Element& root) {
  reg_ns();
#ifdef __GLIBC__
  // Before the text of a large part (as large as the part itself) is written, what the
  // readers of its tree allocated and freed meanwhile (paragraph records and the like) goes
  // back to the system; the heap would keep it, and the text would come on top of it.
  for (std::size_t i = 0; i < root.child_count(); ++i) {
    if (root.child(i)->child_count() >= 4096) {
      malloc_trim(0);
      break;
    }
  }
#endif
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  xml::serialize_to(out, root, w("t"), usable_cores());
  return out;
}

namespace {

// Owns the archive being written. It is built in memory and reaches the disk only whole
// (files::write_file_atomic), so a run stopped at any moment, even by SIGKILL, leaves no
// file behind; libzip's own way, a named temporary file beside the output, would.
struct Output {
  zip_source_t* buffer = nullptr;
  zip_t* z = nullptr;
  // An empty archive in memory, whose bytes outlive it (zip_source_keep).
  explicit Output(const std::string& dst_path) {
    zip_error_t zerr;
    zip_error_init(&zerr);
    buffer = zip_source_buffer_create(nullptr, 0, 0, &zerr);
    if (buffer) z = zip_open_from_source(buffer, ZIP_TRUNCATE, &zerr);
    zip_error_fini(&zerr);
    if (!z) fail("无法创建输出文件（内存不足）：" + dst_path);
    zip_source_keep(buffer);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() {
    if (z) zip_discard(z);
    if (buffer) zip_source_free(buffer);
  }
  // The written archive's bytes, after zip_close.
  std::optional<std::string> bytes() const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(buffer, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return std::nullopt;
    std::string data(static_cast<std::size_t>(st.size), '\0');
    if (zip_source_open(buffer) != 0) return std::nullopt;
    const zip_int64_t n = zip_source_read(buffer, data.data(), data.size());
    zip_source_close(buffer);
    if (n < 0 || static_cast<std::size_t>(n) != data.size()) return std::nullopt;
    return data;
  }
};

// --- parallel Deflate of large new parts ---
//
// Deflating a new document part at the best level is most of the time of writing a
// package, and zlib does it on one core. A part of some size is therefore cut into pieces
// that are deflated side by side, each primed with the 32 KiB before it as its dictionary,
// the way pigz does: the pieces join into one Deflate stream (each but the last ends on a
// byte boundary with a sync flush), so the member inflates to exactly the part's text and
// is barely larger than a single-stream one. The cut points depend only on the text, so the
// bytes written do not depend on the number of cores. libzip then stores the stream as it
// is, without compressing it again.

constexpr std::size_t kPiece = 256 * 1024;
constexpr std::size_t kWindow = 32 * 1024;
// zlib's default: level 9 costs about 2.7 times the time for 6% fewer bytes on a paper.
constexpr int kLevel = 6;

struct Deflated {
  std::string data;  // raw Deflate stream
  zip_uint64_t size = 0;
  zip_uint32_t crc = 0;
  zip_uint64_t pos = 0;  // read position while libzip copies it
  zip_error_t error;
};

bool deflate_piece(std::string_view text, std::size_t from, std::size_t to, bool last,
                   std::string& out, uLong& crc) {
  z_stream zs{};
  if (deflateInit2(&zs, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  bool ok = true;
  if (from > 0) {
    std::size_t d = std::min(from, kWindow);
    ok = deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(text.data() + from - d),
                              static_cast<uInt>(d)) == Z_OK;
  }
  if (ok) {
    try {
      out.resize(deflateBound(&zs, static_cast<uLong>(to - from)) + 16);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  if (ok) {
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data() + from));
    zs.avail_in = static_cast<uInt>(to - from);
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    int r = deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH);
    ok = last ? r == Z_STREAM_END : (r == Z_OK && zs.avail_in == 0 && zs.avail_out > 0);
    out.resize(zs.total_out);
    out.shrink_to_fit();  // each piece was given room for its whole text; keep only its stream
    crc = crc32(0L, reinterpret_cast<const Bytef*>(text.data() + from), static_cast<uInt>(to - from));
  }
  deflateEnd(&zs);
  return ok;
}

// The Deflate stream of `text`, or nullptr when zlib failed (the caller lets libzip deflate).
std::unique_ptr<Deflated> deflate_parallel(std::string_view text) {
  std::size_t pieces = (text.size() + kPiece - 1) / kPiece;
  std::vector<std::string> out(pieces);
  std::vector<uLong> crcs(pieces);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&]() {
    for (std::size_t i; (i = next.fetch_add(1)) < pieces;) {
      std::size_t from = i * kPiece, to = std::min(text.size(), from + kPiece);
      if (!deflate_piece(text, from, to, i + 1 == pieces, out[i], crcs[i])) failed = true;
    }
  };
  run_on_threads(std::min<std::size_t>(usable_cores(), pieces), work);
  if (failed) return nullptr;

  auto d = std::make_unique<Deflated>();
  std::size_t total = 0;
  for (const auto& o : out) total += o.size();
  d->data.reserve(total);
  uLong crc = crc32(0L, Z_NULL, 0);
  for (std::size_t i = 0; i < pieces; ++i) {
    d->data += out[i];
    std::size_t len = std::min(text.size(), (i + 1) * kPiece) - i * kPiece;
    crc = crc32_combine(crc, crcs[i], static_cast<z_off_t>(len));
  }
  d->size = text.size();
  d->crc = static_cast<zip_uint32_t>(crc);
  zip_error_init(&d->error);
  return d;
}

// A libzip source handing out an already deflated member; libzip writes it unchanged.
zip_int64_t deflated_source(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* d = static_cast<Deflated*>(ud);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      d->pos = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      zip_uint64_t n = std::min<zip_uint64_t>(len, d->data.size() - d->pos);
      std::memcpy(data, d->data.data() + d->pos, n);
      d->pos += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      if (len < sizeof(zip_stat_t)) {
        zip_error_set(&d->error, ZIP_ER_INVAL, 0);
        return -1;
      }
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                  ZIP_STAT_ENCRYPTION_METHOD;
      st->size = d->size;
      st->comp_size = d->data.size();
      st->comp_method = ZIP_CM_DEFLATE;
      st->crc = d->crc;
      st->encryption_method = ZIP_EM_NONE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&d->error, data, len);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&d->error);
      delete d;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&d->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// A source for the new text of a member written with `method`: pre-deflated in parallel
// when it is large enough to gain from it, else the text itself for libzip to compress.
zip_source_t* part_source(zip_t* z, const std::string& text, zip_int32_t method) {
  if (method == ZIP_CM_DEFLATE && text.size() >= 2 * kPiece) {
    if (std::unique_ptr<Deflated> d = deflate_parallel(text)) {
      zip_error_t err;
      zip_error_init(&err);
      zip_source_t* s = zip_source_function_create(deflated_source, d.get(), &err);
      zip_error_fini(&err);
      if (s) {
        d.release();  // the source owns it now
        return s;
      }
    }
  }
  return zip_source_buffer(z, text.data(), text.size(), 0);
}

// `level` 0 leaves libzip's own (a member copied as it is); new parts get kLevel, as the
// parallel Deflate uses.
void set_entry(zip_t* z, zip_int64_t idx, zip_int32_t method, time_t mtime, bool has_attrs,
               zip_uint8_t opsys, zip_uint32_t attrs, const std::string& name, zip_uint32_t level = 0) {
  auto i = static_cast<zip_uint64_t>(idx);
  if (zip_set_file_compression(z, i, method, level) != 0 || zip_file_set_mtime(z, i, mtime, 0) != 0 ||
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
  // The file is written only once the archive is complete; say what is wrong with the
  // destination before doing all the work, not after.
  {
    const std::filesystem::path dst(dst_path);
    const std::filesystem::path dir = dst.has_parent_path() ? dst.parent_path() : ".";
    std::error_code ec;
    // Faults of the destination are the file system's (FileError), not the package's: a
    // caller tells a result that could not be written from a document that could not be read.
    if (std::filesystem::is_directory(dst, ec))
      throw Error("FileError", "输出路径是一个文件夹，请给出文件名：" + dst_path);
    if (!std::filesystem::is_directory(dir, ec))
      throw Error("FileError", "输出目录不存在（没有那个文件或目录）：" + dir.string());
#ifdef _WIN32
    const bool writable = ::_waccess(dir.c_str(), 2) == 0;  // 2: write permission
#else
    const bool writable = ::access(dir.c_str(), W_OK) == 0;
#endif
    if (!writable)
      throw Error("FileError", "没有写入输出目录的权限（" + files::reason_text(errno) + "）：" + dir.string());
  }

  for (const auto& item : replacements.items())
    if (unsafe_member_name(item.first)) fail("拒绝写入不安全的部件名 " + item.first + "：" + dst_path);
  Output out(dst_path);

  std::vector<std::string> written;
  zip_int64_t n = zip_get_num_entries(src.handle(), 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    auto ui = static_cast<zip_uint64_t>(i);
    const char* cname = zip_get_name(src.handle(), ui, 0);
    if (!cname) fail("源文档已损坏，无法读取成员列表");
    std::string name = cname;
    // What an unzipper could write outside its folder is never copied (package_warnings
    // names it).
    if (unsafe_member_name(name)) continue;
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
      if (method != ZIP_CM_STORE && method != ZIP_CM_DEFLATE) method = ZIP_CM_DEFLATE;
      source = part_source(out.z, *repl, method);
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
    set_entry(out.z, idx, method, mtime, has_attrs, opsys, attrs, name, repl ? zip_uint32_t{kLevel} : 0);
    written.push_back(name);
  }
  for (const auto& [name, text] : replacements.items()) {
    bool done = false;
    for (const auto& w : written)
      if (w == name) done = true;
    if (done) continue;
    zip_source_t* source = part_source(out.z, text, ZIP_CM_DEFLATE);
    if (!source) fail("写入输出文档失败（部件 " + name + "）");
    zip_int64_t idx = zip_file_add(out.z, name.c_str(), source, ZIP_FL_ENC_GUESS);
    if (idx < 0) {
      zip_source_free(source);
      fail("写入输出文档失败（部件 " + name + " 无法添加）");
    }
    set_entry(out.z, idx, ZIP_CM_DEFLATE, std::time(nullptr), false, 0, 0, name, zip_uint32_t{kLevel});
    written.push_back(name);
  }
  if (zip_close(out.z) != 0) {
    fail("写入输出文档失败（磁盘已满、文件被占用或源文档已损坏）：" + dst_path);
  }
  out.z = nullptr;
  const std::optional<std::string> bytes = out.bytes();
  if (!bytes) fail("写入输出文档失败（内存不足）：" + dst_path);
  try {
    files::write_file_atomic(dst_path, *bytes);
  } catch (const Error& e) {
    // The file layer's message keeps the system's reason ("磁盘已满") and names the path.
    throw Error(e.kind(), "无法保存输出文件：" + e.message());
  }
}

void write_docx(const std::string& src_zip_path, const std::string& dst_path,
                const std::string& new_document_xml) {
  PartReplacements r;
  r.set("word/document.xml", new_document_xml);
  write_docx_files(src_zip_path, dst_path, r);
}

void write_new_package(const std::string& dst_path,
                       const std::vector<std::pair<std::string, std::string>>& members) {
  Output out(dst_path);
  const time_t now = std::time(nullptr);
  for (const auto& [name, data] : members) {
    zip_source_t* source = part_source(out.z, data, ZIP_CM_DEFLATE);
    if (!source) fail("写入输出文档失败（部件 " + name + "）");
    zip_int64_t idx = zip_file_add(out.z, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
      zip_source_free(source);
      fail("写入输出文档失败（部件 " + name + " 重复或无法添加）");
    }
    set_entry(out.z, idx, ZIP_CM_DEFLATE, now, false, 0, 0, name, zip_uint32_t{kLevel});
  }
  if (zip_close(out.z) != 0) fail("写入输出文档失败（内存不足）：" + dst_path);
  out.z = nullptr;
  const std::optional<std::string> bytes = out.bytes();
  if (!bytes) fail("写入输出文档失败（内存不足）：" + dst_path);
  files::write_file_atomic(dst_path, *bytes);
}

}  // namespace velmora::docxutils
