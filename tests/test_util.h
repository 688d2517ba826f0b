// Helpers for tests: temporary folders and small .docx packages built from XML snippets.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmora::testing {

// A fresh folder under the system temp folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vlm_test_XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline const char* const DOC_NS =
    "xmlns:wpc=\"http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
    "mc:Ignorable=\"w14\"";

// word/document.xml around a body snippet (w: prefix bound, plus r, wp, a, pic, mc, w14).
inline std::string document_xml(const std::string& body) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n") +
         "<w:document " + DOC_NS + "><w:body>" + body + "</w:body></w:document>";
}

// word/styles.xml around a snippet of w:style elements.
inline std::string styles_xml(const std::string& styles) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n") +
         "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" +
         styles + "</w:styles>";
}

// word/comments.xml around a snippet of w:comment elements.
inline std::string comments_xml(const std::string& comments) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n") +
         "<w:comments " + DOC_NS + ">" + comments + "</w:comments>";
}

inline std::string content_types_xml(bool with_styles = true, bool with_comments = false) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Default Extension=\"png\" ContentType=\"image/png\"/>"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/"
      "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>";
  if (with_styles)
    s += "<Override PartName=\"/word/styles.xml\" ContentType=\"application/"
         "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>";
  if (with_comments)
    s += "<Override PartName=\"/word/comments.xml\" ContentType=\"application/"
         "vnd.openxmlformats-officedocument.wordprocessingml.comments+xml\"/>";
  return s + "</Types>";
}

inline std::string package_rels_xml() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "officeDocument\" Target=\"word/document.xml\"/></Relationships>";
}

inline std::string document_rels_xml(bool with_styles = true, bool with_comments = false) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  if (with_styles)
    s += "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
         "Target=\"styles.xml\"/>";
  if (with_comments)
    s += "<Relationship Id=\"rId9\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments\" "
         "Target=\"comments.xml\"/>";
  return s + "</Relationships>";
}

using Parts = std::vector<std::pair<std::string, std::string>>;

// Writes a ZIP with exactly these members (Deflate), in this order.
inline void write_zip(const std::string& path, const Parts& parts) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) throw std::runtime_error("zip_open failed");
  // libzip reads the buffers at close time; keep them alive until then.
  for (const auto& [name, data] : parts) {
    zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
    zip_int64_t idx = zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE);
    if (idx < 0) throw std::runtime_error("zip_file_add failed");
    zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 0);
  }
  if (zip_close(z) != 0) throw std::runtime_error("zip_close failed");
}

// A minimal valid .docx: content types, package rels, the document around `body`, and
// optionally styles / comments parts (registered) plus any extra members.
struct DocxSpec {
  std::string body{};
  std::string styles{};    // w:style snippets; empty = no styles part
  std::string comments{};  // w:comment snippets; empty = no comments part
  Parts extra{};           // appended as they are
};

inline Parts docx_parts(const DocxSpec& spec) {
  bool st = !spec.styles.empty();
  bool cm = !spec.comments.empty();
  Parts parts = {{"[Content_Types].xml", content_types_xml(st, cm)},
                 {"_rels/.rels", package_rels_xml()},
                 {"word/document.xml", document_xml(spec.body)},
                 {"word/_rels/document.xml.rels", document_rels_xml(st, cm)}};
  if (st) parts.emplace_back("word/styles.xml", styles_xml(spec.styles));
  if (cm) parts.emplace_back("word/comments.xml", comments_xml(spec.comments));
  for (const auto& p : spec.extra) parts.push_back(p);
  return parts;
}

inline std::string make_docx(const std::string& path, const DocxSpec& spec) {
  write_zip(path, docx_parts(spec));
  return path;
}

// Paragraph snippet: <w:p> with optional style and one run of text.
inline std::string para(const std::string& text, const std::string& style = "",
                        const std::string& rpr = "") {
  std::string s = "<w:p>";
  if (!style.empty()) s += "<w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr>";
  s += "<w:r>";
  if (!rpr.empty()) s += "<w:rPr>" + rpr + "</w:rPr>";
  s += "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
  return s;
}

// A run anchoring a text box that holds `inner` (paragraph snippets), as Word writes it: once
// as a DrawingML shape (mc:Choice) and once more as its VML fallback (mc:Fallback).
inline std::string text_box_run(const std::string& inner) {
  return "<w:r><w:rPr><w:noProof/></w:rPr><mc:AlternateContent><mc:Choice Requires=\"wps\">"
         "<w:drawing><wp:anchor><a:graphic><a:graphicData uri=\"http://schemas.microsoft.com/"
         "office/word/2010/wordprocessingShape\"><wps:wsp xmlns:wps=\"http://schemas.microsoft.com/"
         "office/word/2010/wordprocessingShape\"><wps:txbx><w:txbxContent>" +
         inner +
         "</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor>"
         "</w:drawing></mc:Choice><mc:Fallback><w:pict><v:shape xmlns:v=\"urn:schemas-"
         "microsoft-com:vml\"><v:textbox><w:txbxContent>" +
         inner + "</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback>"
         "</mc:AlternateContent></w:r>";
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Member name -> uncompressed bytes, in archive order.
inline std::vector<std::pair<std::string, std::string>> read_zip(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> out;
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) throw std::runtime_error("not a zip: " + path);
  zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    std::string data(static_cast<std::size_t>(st.size), '\0');
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    if (st.size) zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    out.emplace_back(st.name, data);
  }
  zip_discard(z);
  return out;
}

// The .docx files of the real school templates and papers, sorted; empty when the folder is
// missing.
inline std::vector<std::string> real_documents() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(VELMORA_REAL_DATA_DIR, ec))
    if (e.path().extension() == ".docx") out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Path of LibreOffice's soffice, or "" when it is not installed.
inline std::string soffice_path() {
  for (const char* p : {"/usr/bin/soffice", "/usr/local/bin/soffice", "/usr/lib/libreoffice/program/soffice"})
    if (std::filesystem::exists(p)) return p;
  return "";
}

// Runs a program (no shell) with a deadline; true when it exits 0 in time.
inline bool run_program(std::vector<std::string> args, int timeout_s) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  for (int waited = 0; waited < timeout_s * 10; ++waited) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    usleep(100000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return false;
}

// Converts a .docx to PDF headless in `outdir`; true when a non-empty PDF appeared.
inline bool converts_to_pdf(const std::string& docx, const std::string& outdir) {
  std::string so = soffice_path();
  if (so.empty()) return false;
  if (!run_program({so, "-env:UserInstallation=file://" + outdir + "/lo_profile", "--headless",
                    "--convert-to", "pdf", "--outdir", outdir, docx},
                   180))
    return false;
  std::filesystem::path pdf = std::filesystem::path(outdir) /
                              (std::filesystem::path(docx).stem().string() + ".pdf");
  return std::filesystem::exists(pdf) && std::filesystem::file_size(pdf) > 0;
}

}  // namespace velmora::testing
