// Shared by the fuzz targets and their seed generator: small .docx packages built from part
// texts, a scratch folder that goes with the process, and the check that a written package
// reads back.
#pragma once

#include <stdlib.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::fuzzing {

using Parts = std::vector<std::pair<std::string, std::string>>;

inline const char* const W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// A finding: libFuzzer reports it with the input that caused it.
[[noreturn]] inline void finding(const std::string& what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what.c_str());
  std::abort();
}

// The members of a package with the three parts the engines read (an empty text leaves that
// part out), registered as Word registers them.
inline Parts docx_parts(const std::string& document, const std::string& styles,
                        const std::string& comments) {
  std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>";
  std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  if (!styles.empty()) {
    types += "<Override PartName=\"/word/styles.xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>";
    rels += "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
            "2006/relationships/styles\" Target=\"styles.xml\"/>";
  }
  if (!comments.empty()) {
    types += "<Override PartName=\"/word/comments.xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.wordprocessingml.comments+xml\"/>";
    rels += "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
            "2006/relationships/comments\" Target=\"comments.xml\"/>";
  }
  Parts parts = {
      {"[Content_Types].xml", types + "</Types>"},
      {"_rels/.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
       "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
      {"word/document.xml", document},
      {"word/_rels/document.xml.rels", rels + "</Relationships>"},
  };
  if (!styles.empty()) parts.emplace_back("word/styles.xml", styles);
  if (!comments.empty()) parts.emplace_back("word/comments.xml", comments);
  return parts;
}

// Writes a ZIP with exactly these members. `stored` keeps them uncompressed, so that a
// mutation of the archive's bytes still lands in the XML often enough. False on failure.
inline bool write_zip(const std::string& path, const Parts& parts, bool stored = false) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) return false;
  for (const auto& [name, data] : parts) {
    zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
    zip_int64_t idx = s ? zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE) : -1;
    if (idx < 0) {
      if (s) zip_source_free(s);
      zip_discard(z);
      return false;
    }
    zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  }
  return zip_close(z) == 0;
}

// The members of the package at `path`, by name, in archive order; empty when it does not
// open. For looking at what an engine wrote.
inline Parts read_package(const std::string& path) {
  Parts out;
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) return out;
  const zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_file_t* f = nullptr;
    if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
        !(f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0)))
      finding(std::string("a written member does not open: ") + zip_get_name(z, static_cast<zip_uint64_t>(i), 0));
    std::string data(static_cast<std::size_t>(st.size), '\0');
    const zip_int64_t got = data.empty() ? 0 : zip_fread(f, data.data(), data.size());
    zip_fclose(f);
    if (got != static_cast<zip_int64_t>(data.size())) finding(std::string("a written member does not read: ") + st.name);
    out.emplace_back(st.name, std::move(data));
  }
  zip_discard(z);
  return out;
}

// One folder per process for the files the engines need, removed when the process ends.
// Kept on the heap: the exit handler runs after the statics are gone.
inline const std::string& scratch_dir() {
  static const std::string* const dir = [] {
    std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    if (const char* t = std::getenv("TMPDIR")) base = t;
    auto* made = new std::string(base + "/vlm_fuzz_XXXXXX");
    if (!mkdtemp(made->data())) finding("cannot make a scratch folder");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(scratch_dir(), ec);
    });
    return made;
  }();
  return *dir;
}

// The three fuzzed part texts: the input split at its first two NUL bytes (NUL never
// stands in XML): document, styles, comments.
inline std::vector<std::string> split_parts(std::string_view data) {
  std::vector<std::string> out;
  for (int i = 0; i < 2; ++i) {
    const auto nul = data.find('\0');
    if (nul == std::string_view::npos) break;
    out.emplace_back(data.substr(0, nul));
    data.remove_prefix(nul + 1);
  }
  out.emplace_back(data);
  out.resize(3);
  return out;
}

}  // namespace velmora::fuzzing
