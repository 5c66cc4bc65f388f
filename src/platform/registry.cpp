// Reading and writing the registry stand-in file registry.ini.
#include "platform/registry.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "platform/known_folders.h"

namespace qhv {

namespace {

// Stores named values under key paths in a text file of "[key]" sections and "name=value" lines.
// Nothing is cached: each lookup reads the whole file again, finds the key's section and scans its
// lines. Writing uses the same parsing, edits the lines in memory, so comments and unrelated
// entries survive, and then replaces the file through a temporary one. The parsing helpers return
// views into the lines they are given, so those lines must stay alive and unchanged while a result
// is in use.
constexpr std::string_view lf_blanks = " \t";

// Returns a view into text, not a copy. For "  a b " first is 2 and last is 4, which gives the 3
// characters "a b"; text of blanks alone gives an empty view.
std::string_view lf_trim(std::string_view text) {
  const auto first = text.find_first_not_of(lf_blanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(lf_blanks);
  return text.substr(first, last - first + 1);
}

bool lf_equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds only ASCII letters, independent of the locale; other bytes, such as those of UTF-8
    // characters, must match exactly.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The lines of the file without their line ends; empty when it cannot be read.
std::vector<std::string> lf_readLines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // The file is opened in binary mode, so the '\r' of a CRLF line end is still there and would
    // otherwise become part of the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

// The key path of a section line "[...]", or nothing for any other line.
std::optional<std::string_view> lf_sectionName(std::string_view line) {
  const std::string_view trimmed = lf_trim(line);
  // The size test comes first: `front` needs a non-empty view, and size() - 2 below would wrap
  // around for a shorter one.
  if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return std::nullopt;
  return lf_trim(trimmed.substr(1, trimmed.size() - 2));
}

struct ValueLine {
  std::string_view name;
  std::string_view value;
};

// A "name=value" line; comments (';' or '#') and lines without '=' are not.
std::optional<ValueLine> lf_valueLine(std::string_view line) {
  const std::string_view trimmed = lf_trim(line);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') return std::nullopt;
  // Only the first '=' separates, so "a=b=c" has the name "a" and the value "b=c".
  const auto eq = trimmed.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return ValueLine{lf_trim(trimmed.substr(0, eq)), lf_trim(trimmed.substr(eq + 1))};
}

// Index range [begin, end) of the key's lines after its section line; begin
// is npos when the key is missing.
struct SectionRange {
  std::size_t begin = std::string::npos;
  std::size_t end = std::string::npos;
};

SectionRange lf_findSection(const std::vector<std::string>& lines, std::string_view keyPath) {
  SectionRange range;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto section = lf_sectionName(lines[i]);
    if (!section) continue;
    // Any section line ends the range, even one that repeats the same key, so only the first
    // section of a key is used. With the lines "[A]", "x=1", "[B]", key A gets the range [1, 2).
    if (range.begin != std::string::npos) {
      range.end = i;
      return range;
    }
    if (lf_equalsIgnoringCase(*section, keyPath)) range.begin = i + 1;
  }
  // The last section has no successor and runs to the end of the file.
  if (range.begin != std::string::npos) range.end = lines.size();
  return range;
}

bool lf_hasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

// Empty when the roaming folder is unknown; the lookups then report nothing found, and writing to
// such a path throws.
std::filesystem::path gf_registryFilePath() {
  const std::filesystem::path roaming = gf_getAppDataPath();
  return roaming.empty() ? roaming : roaming / "registry.ini";
}

bool gf_registryKeyExists(const std::filesystem::path& file, std::string_view keyPath) {
  if (file.empty()) return false;
  // A section line alone is enough: a key without values exists.
  return lf_findSection(lf_readLines(file), lf_trim(keyPath)).begin != std::string::npos;
}

std::optional<std::string> gf_readRegistryValue(const std::filesystem::path& file, std::string_view keyPath,
                                                std::string_view nameIn) {
  if (file.empty()) return std::nullopt;
  const std::vector<std::string> lines = lf_readLines(file);
  const SectionRange range = lf_findSection(lines, lf_trim(keyPath));
  if (range.begin == std::string::npos) return std::nullopt;
  for (std::size_t i = range.begin; i < range.end; ++i) {
    const auto entry = lf_valueLine(lines[i]);
    // The first entry of that name wins. The value is copied because the view points into the
    // local lines; "name=" yields an empty string, not nullopt.
    if (entry && lf_equalsIgnoringCase(entry->name, lf_trim(nameIn))) return std::string(entry->value);
  }
  return std::nullopt;
}

bool gf_registryKeyExists(std::string_view keyPath) { return gf_registryKeyExists(gf_registryFilePath(), keyPath); }

std::optional<std::string> gf_readRegistryValue(std::string_view keyPath, std::string_view nameIn) {
  return gf_readRegistryValue(gf_registryFilePath(), keyPath, nameIn);
}

void gf_writeRegistryValue(const std::filesystem::path& file, std::string_view keyPath, std::string_view nameIn,
                           std::string_view value) {
  const std::string_view key = lf_trim(keyPath);
  const std::string_view name = lf_trim(nameIn);
  // All checks run on the trimmed texts and before the file is touched, so a rejected call changes
  // nothing. A line break in the key would split its section line in two.
  if (key.empty() || lf_hasLineBreak(key) || key.find(']') != std::string_view::npos)
    throw std::invalid_argument(fmt::format("registry key path not storable: '{}'", keyPath));
  // These names would read back as something else: "a=b" with the value 1 would return as "a" with
  // "b=1", a leading ';' or '#' makes a comment, and "[x" with the value "y]" would form a section
  // line.
  if (name.empty() || lf_hasLineBreak(name) || name.find('=') != std::string_view::npos ||
      name.front() == ';' || name.front() == '#' || name.front() == '[')
    throw std::invalid_argument(fmt::format("registry value name not storable: '{}'", nameIn));
  if (lf_hasLineBreak(value)) throw std::invalid_argument(fmt::format("registry value of '{}' holds a line break", nameIn));
  if (file.empty()) throw std::runtime_error("registry file path is empty");

  std::vector<std::string> lines = lf_readLines(file);
  const std::string newLine = fmt::format("{}={}", name, lf_trim(value));
  SectionRange range = lf_findSection(lines, key);
  if (range.begin == std::string::npos) {
    lines.push_back(fmt::format("[{}]", key));
    lines.push_back(newLine);
  } else {
    bool replaced = false;
    // Stops at the first match, the same entry that reading returns; later duplicates stay as they
    // are.
    for (std::size_t i = range.begin; i < range.end && !replaced; ++i) {
      const auto entry = lf_valueLine(lines[i]);
      if (entry && lf_equalsIgnoringCase(entry->name, name)) {
        lines[i] = newLine;
        replaced = true;
      }
    }
    if (!replaced) {
      // After the key's last non-blank line, so blank separators stay between sections.
      std::size_t at = range.end;
      while (at > range.begin && lf_trim(lines[at - 1]).empty()) --at;
      // For "[A]", "x=1", "", "[B]" the range of A is [1, 3); at steps back from 3 to 2, and the
      // new line lands between "x=1" and the blank.
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), newLine);
    }
  }

  std::error_code ec;
  // An error here is not reported by itself; if the folder is missing, opening the temporary file
  // below fails and throws.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  std::filesystem::path temporary = file;
  // Appended to the full name, so the temporary file lies in the same folder and the rename stays
  // within one file system.
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error(fmt::format("cannot write {}", temporary.string()));
    for (const std::string& line : lines) out << line << '\n';
    // Flushing first brings errors of buffered writes to light before the old file is replaced;
    // the end of the block closes the stream ahead of the rename.
    out.flush();
    if (!out) throw std::runtime_error(fmt::format("cannot write {}", temporary.string()));
  }
  std::filesystem::rename(temporary, file, ec);
  if (ec) {
    // Kept before the clean-up, because `remove` overwrites ec.
    const std::string reason = ec.message();
    std::filesystem::remove(temporary, ec);
    throw std::runtime_error(fmt::format("cannot replace {}: {}", file.string(), reason));
  }
}

}  // namespace qhv
