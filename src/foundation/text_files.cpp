// Text files in and out: charset-aware reading into UTF-8 lines, line-feed
// writing, and the XML save style.
#include "foundation/text_files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "foundation/status_sink.h"
#include "platform/utf_convert.h"

namespace qhv {

namespace {

constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";

// Opens PATH for binary reading; a folder does not count as an open file.
bool lf_openBinary(const std::filesystem::path& PATH, std::ifstream& IN) {
  std::error_code ec;
  if (std::filesystem::is_directory(PATH, ec)) return false;
  IN.open(PATH, std::ios::binary);
  return IN.is_open();
}

std::string lf_readAll(std::istream& STREAM) {
  return std::string(std::istreambuf_iterator<char>(STREAM), std::istreambuf_iterator<char>());
}

// Writes through WRITE to a fresh PATH; false when it cannot be opened or a
// write or the close fails.
template <typename Fn>
bool lf_writeFile(const std::filesystem::path& PATH, Fn&& WRITE) {
  std::ofstream out(PATH, std::ios::binary | std::ios::trunc);
  if (!out.is_open()) return false;
  WRITE(out);
  out.close();
  return !out.fail();
}

}  // namespace

void TextFile::readLines(std::size_t RESERVE_COUNT) {
  lines.clear();
  std::ifstream in;
  if (!lf_openBinary(path, in)) return;
  lines.reserve(RESERVE_COUNT);
  gf_readLines(in, lines);
}

void splitLines(std::string_view TEXT, std::vector<std::string>& LINES) {
  if (TEXT.starts_with(utf8Mark)) TEXT.remove_prefix(utf8Mark.size());
  std::size_t start = 0;
  while (start < TEXT.size()) {
    std::size_t end = TEXT.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? TEXT.size() : end + 1;
    if (end == std::string_view::npos) end = TEXT.size();
    std::string_view line = TEXT.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    LINES.emplace_back(line);
    start = next;
  }
}

void gf_readLines(std::istream& STREAM, std::vector<std::string>& LINES) {
  if (!STREAM) return;
  STREAM.seekg(0, std::ios::end);
  const std::streamoff size = STREAM.tellg();
  if (size <= 0) {
    STREAM.clear();
    STREAM.seekg(0, std::ios::beg);
    return;
  }
  STREAM.seekg(0, std::ios::beg);
  splitLines(lf_readAll(STREAM), LINES);
}

void readUtf16Lines(std::istream& STREAM, std::vector<std::string>& LINES) {
  const std::string bytes = lf_readAll(STREAM);
  if (bytes.size() < 2 || bytes.size() % 2 != 0) return;
  const auto b0 = static_cast<uint8_t>(bytes[0]);
  const auto b1 = static_cast<uint8_t>(bytes[1]);
  bool bigEndian = false;
  if (b0 == 0xFE && b1 == 0xFF)
    bigEndian = true;
  else if (!(b0 == 0xFF && b1 == 0xFE))
    return;

  std::u16string units;
  units.reserve(bytes.size() / 2 - 1);
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<uint8_t>(bytes[i]);
    const auto second = static_cast<uint8_t>(bytes[i + 1]);
    units.push_back(bigEndian ? static_cast<char16_t>((first << 8) | second)
                              : static_cast<char16_t>((second << 8) | first));
  }
  splitLines(wide_to_utf8(units), LINES);
}

bool gf_readTextLines(Charset CHARSET, const std::filesystem::path& PATH, std::vector<std::string>& LINES) {
  std::ifstream in;
  switch (CHARSET) {
    case Charset::Unicode:
    case Charset::Unicode_big_endian: {
      if (!lf_openBinary(PATH, in)) return false;
      try {
        readUtf16Lines(in, LINES);
      } catch (const std::runtime_error& e) {
        gf_reportStatus(fmt::format("UTF16 read failed for '{}': {}", PATH.string(), e.what()), true);
        return false;
      }
      return true;
    }
    case Charset::UTF8_with_BOM:
    case Charset::ANSI:
    case Charset::UTF8_without_BOM:
      if (!lf_openBinary(PATH, in)) return false;
      gf_readLines(in, LINES);
      return true;
    default:
      throw std::runtime_error(fmt::format("file {} has unknown charset: {}", PATH.string(), gf_charsetName(CHARSET)));
  }
}

bool gf_writeTextFile(std::string_view TEXT, const std::filesystem::path& PATH) {
  return lf_writeFile(PATH, [&](std::ofstream& out) { out << TEXT << '\n'; });
}

bool gf_writeLines(const std::vector<std::string>& LINES, const std::filesystem::path& PATH) {
  return lf_writeFile(PATH, [&](std::ofstream& out) {
    for (const std::string& line : LINES) out << line << '\n';
  });
}

bool gf_saveXml(pugi::xml_document& DOCUMENT, const std::filesystem::path& PATH) {
  pugi::xml_node declaration;
  for (pugi::xml_node node : DOCUMENT.children()) {
    if (node.type() == pugi::node_declaration) {
      declaration = node;
      break;
    }
  }
  if (!declaration) declaration = DOCUMENT.prepend_child(pugi::node_declaration);
  declaration.set_name("xml");
  // XML wants version first and encoding second; other attributes follow.
  declaration.remove_attribute("version");
  declaration.remove_attribute("encoding");
  pugi::xml_attribute version = declaration.prepend_attribute("version");
  version.set_value("1.0");
  declaration.insert_attribute_after("encoding", version).set_value("UTF-8");
  return DOCUMENT.save_file(PATH.c_str(), "  ", pugi::format_default, pugi::encoding_utf8);
}

}  // namespace qhv
