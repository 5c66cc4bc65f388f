// Text files in and out: charset-aware reading into UTF-8 lines, line-feed
// writing, and the XML save style.
#include "foundation/text_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>
#include <iterator>
#include <stdexcept>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "foundation/status_sink.h"
#include "foundation/text_utils.h"
#include "platform/utf_convert.h"

namespace qhv {

namespace {

constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";

// Opens path for binary reading; a folder does not count as an open file.
bool lf_openBinary(const std::filesystem::path& path, std::ifstream& in) {
  // Opening a folder can succeed on Linux and only its reads fail, so without this test a folder
  // would look like an empty file. The error_code form makes a missing path give false here
  // instead of throwing, and the open below then decides.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return false;
  in.open(path, std::ios::binary);
  return in.is_open();
}

std::string lf_readAll(std::istream& stream) {
  // Reads from the stream's current position, so a caller that wants the whole content must be at
  // the start.
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Writes through write to a fresh path; false when it cannot be opened or a
// write or the close fails.
template <typename Fn>
bool lf_writeFile(const std::filesystem::path& path, Fn&& write) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out.is_open()) return false;
  write(out);
  // Buffered text may reach the disk only at the close, so a full disk can show up first here. The
  // close sets the fail bit, and the one test after it covers writes and close alike.
  out.close();
  return !out.fail();
}

}  // namespace

void TextFile::readLines(std::size_t reserveCount) {
  // Cleared before the open, so a file that cannot be opened leaves no lines from an earlier read.
  lines.clear();
  std::ifstream in;
  if (!lf_openBinary(path, in)) return;
  lines.reserve(reserveCount);
  gf_readLines(in, lines);
}

void splitLines(std::string_view text, std::vector<std::string>& lines) {
  if (text.starts_with(utf8Mark)) text.remove_prefix(utf8Mark.size());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // Worked out before `end` is adjusted: npos + 1 would wrap to 0 and the loop would start over
    // without end. For "a\r\n\nb", `start` goes 0, 3, 4, 5 and the lines are "a", "" and "b".
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    start = next;
  }
}

void gf_readLines(std::istream& stream, std::vector<std::string>& lines) {
  if (!stream) return;
  stream.seekg(0, std::ios::end);
  // tellg gives -1 on failure, so a stream that cannot seek is treated like an empty one: no
  // lines, its error state cleared.
  const std::streamoff size = stream.tellg();
  if (size <= 0) {
    stream.clear();
    stream.seekg(0, std::ios::beg);
    return;
  }
  stream.seekg(0, std::ios::beg);
  splitLines(lf_readAll(stream), lines);
}

void readUtf16Lines(std::istream& stream, std::vector<std::string>& lines) {
  const std::string bytes = lf_readAll(stream);
  // The size test also makes the two mark bytes below exist. An odd count would leave half a code
  // unit at the end.
  if (bytes.size() < 2 || bytes.size() % 2 != 0) return;
  // char may be signed, and then 0xFE would compare as a negative number; the cast keeps the byte
  // value.
  const auto b0 = static_cast<uint8_t>(bytes[0]);
  const auto b1 = static_cast<uint8_t>(bytes[1]);
  bool bigEndian = false;
  if (b0 == 0xFE && b1 == 0xFF)
    bigEndian = true;
  else if (!(b0 == 0xFF && b1 == 0xFE))
    return;

  std::u16string units;
  // The mark takes one unit: 6 bytes give 6 / 2 - 1 = 2 units of text. The size is at least 2
  // here, so this cannot wrap below zero.
  units.reserve(bytes.size() / 2 - 1);
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<uint8_t>(bytes[i]);
    const auto second = static_cast<uint8_t>(bytes[i + 1]);
    units.push_back(bigEndian ? static_cast<char16_t>((first << 8) | second)
                              : static_cast<char16_t>((second << 8) | first));
  }
  // The conversion finishes before splitLines appends anything, so an exception from it leaves
  // `lines` as it was.
  splitLines(wide_to_utf8(units), lines);
}

bool gf_readTextLines(Charset charset, const std::filesystem::path& path, std::vector<std::string>& lines) {
  std::ifstream in;
  switch (charset) {
    // Both UTF-16 charsets share this path because the byte-order mark in the file, not the
    // charset passed in, decides the byte order.
    case Charset::Unicode:
    case Charset::Unicode_big_endian: {
      if (!lf_openBinary(path, in)) return false;
      try {
        readUtf16Lines(in, lines);
      } catch (const std::runtime_error& e) {
        gf_reportStatus(fmt::format("UTF16 read failed for '{}': {}", path.string(), e.what()), true);
        return false;
      }
      // Also reached when the stream had no mark or an odd length: true then comes with no lines
      // added.
      return true;
    }
    case Charset::UTF8_with_BOM:
    case Charset::ANSI:
    case Charset::UTF8_without_BOM:
      if (!lf_openBinary(path, in)) return false;
      gf_readLines(in, lines);
      return true;
    default:
      throw std::runtime_error(fmt::format("file {} has unknown charset: {}", path.string(), gf_charsetName(charset)));
  }
}

bool gf_writeTextFile(std::string_view text, const std::filesystem::path& path) {
  return lf_writeFile(path, [&](std::ofstream& out) { out << text << '\n'; });
}

bool gf_writeLines(const std::vector<std::string>& lines, const std::filesystem::path& path) {
  return lf_writeFile(path, [&](std::ofstream& out) {
    for (const std::string& line : lines) out << line << '\n';
  });
}

namespace {

// Gives DOCUMENT the declaration version 1.0, encoding UTF-8 (adding or
// correcting it).
void lf_setDeclaration(pugi::xml_document& document) {
  pugi::xml_node declaration;
  for (pugi::xml_node node : document.children()) {
    if (node.type() == pugi::node_declaration) {
      declaration = node;
      break;
    }
  }
  // A null handle means the loop found none. It goes in front because XML allows a declaration
  // only at the very start.
  if (!declaration) declaration = document.prepend_child(pugi::node_declaration);
  declaration.set_name("xml");
  // XML wants version first and encoding second; other attributes follow.
  declaration.remove_attribute("version");
  declaration.remove_attribute("encoding");
  // Both were removed first so that their place is fixed whatever the order was: encoding,
  // standalone becomes version, encoding, standalone.
  pugi::xml_attribute version = declaration.prepend_attribute("version");
  version.set_value("1.0");
  declaration.insert_attribute_after("encoding", version).set_value("UTF-8");
}

// Atomic because a save on one thread may load it while another thread replaces it.
std::atomic<SyncCall> syncCall{&::fsync};

std::string lf_systemText(int code) { return std::error_code(code, std::generic_category()).message(); }

// Writes BYTES to a new PATH and flushes it to the disk; throws with what
// failed.
void lf_writeSynced(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error(fmt::format("cannot create {}: {}", path_to_utf8(path), lf_systemText(errno)));
  std::string failure;
  // write may take fewer bytes than asked: with 10 bytes and 6 written, the next round sends the
  // last 4. Empty input skips the loop and leaves an empty file.
  while (!bytes.empty() && failure.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    // A signal interrupted the call before anything was written, so the same bytes are tried
    // again.
    if (written < 0 && errno == EINTR) continue;
    // A result of 0 sets no errno and would repeat forever, so it is reported as a full disk.
    if (written <= 0)
      failure = fmt::format("cannot write {}: {}", path_to_utf8(path), lf_systemText(written < 0 ? errno : ENOSPC));
    else
      bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (failure.empty() && syncCall.load()(fd) != 0)
    failure = fmt::format("cannot flush {} to the disk: {}", path_to_utf8(path), lf_systemText(errno));
  // The close runs on every path, which releases the descriptor, but its error counts only when
  // nothing failed earlier. The throw waits until after it.
  if (::close(fd) != 0 && failure.empty())
    failure = fmt::format("cannot close {}: {}", path_to_utf8(path), lf_systemText(errno));
  if (!failure.empty()) throw std::runtime_error(failure);
}

// Flushes the entry of a renamed file in FOLDER to the disk (best effort:
// the file itself is already there).
void lf_syncFolder(const std::filesystem::path& folder) {
  // A target given as a bare file name has an empty parent path, which means the current folder.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  syncCall.load()(fd);
  ::close(fd);
}

// The steps of a whole-file save of BYTES to TARGET.
bool lf_saveBytesReplacing(std::string_view bytes, const std::filesystem::path& target, std::string& error,
                           FileReplacer replace) {
  // Appending keeps the temporary file in the target's folder, as a rename cannot cross file
  // systems. The name is the same for every save of one target, so such saves must not overlap.
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  try {
    lf_writeSynced(temporary, bytes);
    (replace ? replace : &gf_renameOver)(temporary, target);
    lf_syncFolder(target.parent_path());
    return true;
  } catch (const std::exception& e) {
    // The file may not exist if its creation failed; the error_code form keeps the removal from
    // throwing inside the handler.
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    error = e.what();
    return false;
  }
}

}  // namespace

bool gf_saveXml(pugi::xml_document& document, const std::filesystem::path& path) {
  lf_setDeclaration(document);
  // Writes straight into `path`, so a failure midway can leave it incomplete; gf_saveXmlReplacing
  // is the form that keeps the old file.
  return document.save_file(path.c_str(), "  ", pugi::format_default, pugi::encoding_utf8);
}

void gf_renameOver(const std::filesystem::path& from, const std::filesystem::path& to) { std::filesystem::rename(from, to); }

bool gf_saveXmlReplacing(pugi::xml_document& document, const std::filesystem::path& target, std::string& error,
                         FileReplacer replace) {
  lf_setDeclaration(document);
  std::ostringstream text;
  document.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
  // The view points into `text`, which outlives the call.
  return lf_saveBytesReplacing(text.view(), target, error, replace);
}

void gf_setSyncCall(SyncCall call) { syncCall = call ? call : &::fsync; }

bool gf_saveBytesReplacing(std::string_view bytes, const std::filesystem::path& target, std::string& error) {
  return lf_saveBytesReplacing(bytes, target, error, nullptr);
}

bool gf_copyReplacing(const std::filesystem::path& source, const std::filesystem::path& target, std::string& error) {
  std::string bytes;
  try {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(source, ec)) throw std::runtime_error("not a file");
    std::ifstream in(source, std::ios::binary);
    if (!in.is_open()) throw std::runtime_error("cannot open it");
    // The source is held in memory in full before the target's save begins.
    bytes = lf_readAll(in);
    if (in.bad()) throw std::runtime_error("cannot read it");
  } catch (const std::exception& e) {
    error = fmt::format("{}: {}", path_to_utf8(source), e.what());
    return false;
  }
  return lf_saveBytesReplacing(bytes, target, error, nullptr);
}

std::filesystem::path gf_unreadableCopyPath(const std::filesystem::path& path) {
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(path, ec);
  if (ec) return {};
  const std::time_t writtenS =
      std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(
          std::chrono::file_clock::to_sys(written)));
  std::tm utc{};
  if (gmtime_r(&writtenS, &utc) == nullptr) return {};
  std::filesystem::path kept = path;
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 202401. An unchanged file
  // gives the same name each time, which lets gf_keepUnreadableCopy find its earlier copy.
  kept.replace_filename(fmt::format("{}_unreadable_{:04}{:02}{:02}-{:02}{:02}{:02}{}", path_to_utf8(path.stem()),
                                    utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                                    utc.tm_sec, path_to_utf8(path.extension())));
  return kept;
}

std::filesystem::path gf_keepUnreadableCopy(const std::filesystem::path& path, std::string& error) {
  const std::filesystem::path first = gf_unreadableCopyPath(path);
  if (first.empty()) {
    error = fmt::format("{}: the time it was last written cannot be read", path_to_utf8(path));
    return {};
  }
  std::string bytes;
  {
    std::ifstream in;
    if (!lf_openBinary(path, in)) {
      error = fmt::format("{}: cannot open it", path_to_utf8(path));
      return {};
    }
    bytes = lf_readAll(in);
  }
  // Another file damaged in the same second gets a number after the time;
  // the same bytes kept before are not kept twice.
  for (int number = 1; number <= 99; ++number) {
    std::filesystem::path kept = first;
    // Built from `first`, not from the previous try, so the endings run -2, -3 up to -99 and do
    // not pile up.
    if (number > 1) kept.replace_filename(fmt::format("{}-{}{}", path_to_utf8(first.stem()), number,
                                                      path_to_utf8(first.extension())));
    std::error_code ec;
    if (std::filesystem::exists(kept, ec)) {
      std::ifstream in;
      // A name held by a folder or by a file that cannot be opened counts as taken, and the next
      // number is tried.
      if (lf_openBinary(kept, in) && lf_readAll(in) == bytes) return kept;
      continue;
    }
    // Whether the name is free is unknown here, and a save would replace whatever holds it, so the
    // search stops.
    if (ec) break;
    if (!lf_saveBytesReplacing(bytes, kept, error, nullptr)) return {};
    return kept;
  }
  error = fmt::format("{}: no free name for a copy beside it", path_to_utf8(path));
  return {};
}

}  // namespace qhv
