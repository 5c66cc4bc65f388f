// The file tasks of the liveries scan and the reading of an aircraft.cfg or
// sim.cfg: key lines, section headers and their numbers, the file's type and
// the cut into sections.
#include "liveries/aircraft_cfg.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "foundation/charset.h"
#include "foundation/log.h"
#include "foundation/text_files.h"
#include "foundation/windows1252_text.h"
#include "liveries/cfg_text.h"
#include "liveries/livery_sections.h"
#include "liveries/scan_reports.h"
#include "refdata/aircraft_database.h"

namespace qhv {

namespace {

namespace fs = std::filesystem;

constexpr uint32_t MAX_FLTSIM_NUMBER = 10000;
constexpr std::string_view MALFORMED_HEADER_NUMBER = "10000";
// A "[" at one of these first positions starts another kind of section.
constexpr std::size_t SECTION_BRACKET_POSITIONS = 6;

// The name of each key, in the order of CfgKey, which indexes it.
constexpr std::array<std::string_view, 8> keyNames{
    "title", "sim", "model", "texture", "atc_model", "atc_id", "atc_parking_types", "atc_parking_codes",
};

// The IVAO folder codes that stand for a known type.
struct IvaoShortening {
  std::string_view code;
  std::string_view type;
};
constexpr std::array<IvaoShortening, 9> ivaoShortenings{{
    {"B744F", "B744"},
    {"T154M", "T154"},
    {"T154B2", "T154"},
    {"GLID_SH", "GLID"},
    {"GLID_A13", "GLID"},
    {"GLID_A25", "GLID"},
    {"GLID_KA6", "GLID"},
    {"GLID_KA8", "GLID"},
    {"GLID_L13", "GLID"},
}};

bool lf_isSeparator(char c) { return c == '\\' || c == '/'; }

// The code of a path of the IVAO model-matching set, whose whole text reads
// ".+[\\/]IVAO_MTL[\\/]IVAO_(\w+)[\\/]aircraft.cfg" (letter case aside, "."
// any character but a line end, either separator); empty for any other path.
std::string lf_ivaoFolderCode(std::string_view path) {
  constexpr std::string_view fileName = "aircraft.cfg";
  if (path.size() < fileName.size() + 1) return {};
  const std::size_t nameStart = path.size() - fileName.size();
  const char dot = path[nameStart + 8];
  if (!gf_continuesWith(path, nameStart, "aircraft") || !gf_continuesWith(path, nameStart + 9, "cfg") ||
      dot == '\n' || dot == '\r' || !lf_isSeparator(path[nameStart - 1])) {
    return {};
  }
  const std::size_t codeEnd = nameStart - 1;
  std::size_t codeStart = codeEnd;
  while (codeStart > 0 && gf_isWordChar(path[codeStart - 1])) --codeStart;
  // The word characters before the separator hold "IVAO_" and the code.
  constexpr std::string_view folderMark = "IVAO_";
  constexpr std::string_view setFolder = "IVAO_MTL";
  if (codeEnd - codeStart <= folderMark.size() || !gf_continuesWith(path, codeStart, folderMark)) return {};
  const std::size_t setEnd = codeStart - 1;
  if (codeStart == 0 || !lf_isSeparator(path[setEnd]) || setEnd < setFolder.size() + 2) return {};
  const std::size_t setStart = setEnd - setFolder.size();
  if (!gf_continuesWith(path, setStart, setFolder) || !lf_isSeparator(path[setStart - 1])) return {};
  return std::string(path.substr(codeStart + folderMark.size(), codeEnd - codeStart - folderMark.size()));
}

// A code known to the database, or its fix (reported), or nothing (reported).
std::string lf_typeOfCode(const std::string& code, const fs::path& file) {
  if (gf_dbase().aircraftTypeSet.contains(code)) return code;
  const auto fix = gf_dbase().typeFixes.find(code);
  if (fix != gf_dbase().typeFixes.end()) {
    lf_addFix(fmt::format("Model fix: {} found in {} changed into {}", code, file.string(), fix->second));
    return fix->second;
  }
  lf_addInvalidModel(code, file.string());
  return {};
}

bool lf_isHeaderLine(std::string_view line) { return !lf_fltsimNumber(line).empty(); }

// Walks lines as sections: endsSection tells whether a line that is no
// header ends the section, process takes the collected lines of each.
template <typename EndsSection, typename Process>
void lf_walkSections(const std::vector<std::string>& lines, EndsSection endsSection, Process process) {
  std::vector<std::string> collected;
  bool inside = false;
  for (const std::string& line : lines) {
    if (lf_isHeaderLine(line)) {
      if (!collected.empty()) process(collected);
      collected.clear();
      collected.push_back(line);
      inside = true;
    } else if (endsSection(line)) {
      if (inside) process(collected);
      collected.clear();
      inside = false;
    } else if (inside) {
      collected.push_back(line);
    }
  }
  if (inside) process(collected);
}

// The file's folder, and whether the file still exists.
fs::path lf_folderOf(const fs::path& file) { return file.parent_path(); }

// The lines of file in any charset, as UTF-8; false when it cannot be opened
// or read. WINDOWS1252: the file was not Unicode (it is taken as
// Windows-1252, in which older editors write).
bool lf_readCfgLines(const fs::path& file, std::vector<std::string>& lines, bool warnWithoutCharset,
                     bool& windows1252) {
  const Charset charset = gf_detectCharset(file);
  if (charset == Charset::none_found) {
    if (warnWithoutCharset) gf_logWarning(fmt::format("No character set found for {}", file.string()));
    return false;
  }
  lines.reserve(CFG_LINES_RESERVED);
  if (!gf_readTextLines(charset, file, lines)) return false;
  windows1252 = charset == Charset::ANSI;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (windows1252) lines[i] = gf_windows1252ToUtf8(lines[i]);
    if (lines[i].size() <= MAX_CFG_LINE_BYTES) continue;
    lines[i].resize(MAX_CFG_LINE_BYTES);
    lf_addInvalidCfgFile(
        fmt::format("{} line {} is longer than {} bytes, cut", file.string(), i + 1, MAX_CFG_LINE_BYTES));
  }
  return true;
}

LiveryList lf_markCharset(LiveryList liveries, bool windows1252) {
  for (LiveryData& livery : liveries) livery.windows1252 = windows1252;
  return liveries;
}

}  // namespace

// Key lines and headers are matched in one pass over the line, without a
// backtracking expression engine (whose recursion per character overflows a
// worker's stack on a long line). The grammar is that of the whole-line,
// case-blind expressions "\s*(KEY)\s*=\s*(.*\S)\s*" and
// "\s*(\[fltsim\.)(\d+)\]\s*".
std::string lf_keyValue(std::string_view line, CfgKey key) {
  const std::string_view name = keyNames[static_cast<std::size_t>(key)];
  std::size_t at = gf_skipCfgSpaces(line, 0);
  if (!gf_continuesWith(line, at, name)) return {};
  at = gf_skipCfgSpaces(line, at + name.size());
  if (at == line.size() || line[at] != '=') return {};
  const std::size_t first = gf_skipCfgSpaces(line, at + 1);
  std::size_t last = line.size();
  while (last > first && gf_isCfgSpace(line[last - 1])) --last;
  const std::string_view value = line.substr(first, last - first);
  // Like ".", the value holds no line end.
  if (value.find_first_of("\r\n") != std::string_view::npos) return {};
  return std::string(value);
}

std::string lf_fltsimNumber(std::string_view line) {
  if (line.size() >= 2 && line.starts_with("//")) return {};
  if (line.find('[') == std::string_view::npos) return {};
  constexpr std::string_view opening = "[fltsim.";
  const std::size_t start = gf_skipCfgSpaces(line, 0);
  if (gf_continuesWith(line, start, opening)) {
    const std::size_t digits = start + opening.size();
    std::size_t end = digits;
    while (end < line.size() && gf_isAsciiDigit(line[end])) ++end;
    if (end > digits && end < line.size() && line[end] == ']' && gf_skipCfgSpaces(line, end + 1) == line.size()) {
      return std::string(line.substr(digits, end - digits));
    }
  }
  if (line.find("[fltsim.") != std::string_view::npos || line.find("[FLTSIM.") != std::string_view::npos) {
    return std::string(MALFORMED_HEADER_NUMBER);
  }
  return {};
}

bool lf_checkFltsimNumbers(const std::vector<std::string>& lines, const fs::path& file) {
  std::vector<int32_t> numbers;
  for (const std::string& line : lines) {
    const std::string text = lf_fltsimNumber(line);
    if (text.empty()) continue;
    int32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc()) {
      gf_logWarning(fmt::format("fltsim num {} incorrect", line));
      return false;
    }
    numbers.push_back(number);
  }
  if (numbers.empty()) {
    lf_addNoFltsimSection(file.string());
    return true;
  }
  for (const int32_t number : numbers) {
    if (static_cast<uint32_t>(number) > MAX_FLTSIM_NUMBER) {
      lf_addInvalidCfgFile(fmt::format("{} contains a [fltsim.x] section with a number < 0 or > {}", file.string(),
                                       MAX_FLTSIM_NUMBER));
      return false;
    }
  }
  return true;
}

std::string lf_aircraftTypeOf(const fs::path& file, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    std::string code = lf_keyValue(line, CfgKey::atc_model);
    if (!code.empty()) return lf_typeOfCode(code, file);
  }
  lf_addInvalidCfgFile("Line atc_model= is missing in [General] section of " + file.string());
  return {};
}

std::string lf_ivaoModelOf(const fs::path& file) {
  const std::string path = file.string();
  std::string code = lf_ivaoFolderCode(path);
  if (code.empty()) {
    lf_addInvalidModel("  ", path);
    return {};
  }
  if (code.ends_with('w')) {
    code.pop_back();
  } else {
    const auto shortening = std::find_if(ivaoShortenings.begin(), ivaoShortenings.end(),
                                         [&](const IvaoShortening& s) { return s.code == code; });
    if (shortening != ivaoShortenings.end()) code = shortening->type;
  }
  return lf_typeOfCode(code, file);
}

LiveryList lf_splitSections(int32_t lfolderIndex, const std::vector<std::string>& lines, const std::string& type,
                            const fs::path& file, const fs::path& folder) {
  LiveryList result;
  WindowsPathCache paths(folder);
  lf_walkSections(
      lines,
      [](const std::string& line) {
        const std::size_t bracket = line.find('[');
        return bracket != std::string::npos && bracket < SECTION_BRACKET_POSITIONS;
      },
      [&](const std::vector<std::string>& section) {
        LiveryList livery = lf_procesFltSimSection({lfolderIndex, section, type, file, folder, &paths});
        result.merge(livery, LiveryOrder{});
      });
  return result;
}

LiveryList lf_splitIvaoSections(int32_t lfolderIndex, const std::vector<std::string>& lines,
                                const std::string& type, const fs::path& file, const fs::path& folder) {
  LiveryList result;
  WindowsPathCache paths(folder);
  lf_walkSections(
      lines, [](const std::string& line) { return line.find('[') != std::string::npos; },
      [&](const std::vector<std::string>& section) {
        LiveryData livery = lf_processIvaoSection({lfolderIndex, section, type, file, folder, &paths});
        if (!livery.airl.empty()) result.push_back(std::move(livery));
      });
  return result;
}

LiveryList lf_searchLiveriesinFile(int32_t lfolderIndex, const fs::path& file) {
  try {
    // A file that no longer exists has no charset: it ends with no liveries
    // when its charset is looked for.
    const fs::path folder = lf_folderOf(file);
    std::vector<std::string> lines;
    bool windows1252 = false;
    if (!lf_readCfgLines(file, lines, false, windows1252)) return {};
    if (!lf_checkFltsimNumbers(lines, file)) return {};
    const std::string type = lf_aircraftTypeOf(file, lines);
    if (type.empty()) return {};
    return lf_markCharset(lf_splitSections(lfolderIndex, lines, type, file, folder), windows1252);
  } catch (const std::exception& e) {
    gf_log(fmt::format("Exception in lf_searchLiveriesinFile {}: {}", file.string(), e.what()));
    throw;
  }
}

LiveryList lf_searchIvaoFile(int32_t lfolderIndex, const fs::path& file) {
  const std::string type = lf_ivaoModelOf(file);
  if (type.empty()) return {};
  const fs::path folder = lf_folderOf(file);
  std::vector<std::string> lines;
  bool windows1252 = false;
  if (!lf_readCfgLines(file, lines, true, windows1252)) return {};
  if (!lf_checkFltsimNumbers(lines, file)) return {};
  return lf_markCharset(lf_splitIvaoSections(lfolderIndex, lines, type, file, folder), windows1252);
}

}  // namespace qhv
