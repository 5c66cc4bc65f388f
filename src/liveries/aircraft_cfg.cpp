// The file tasks of the liveries scan and the reading of an aircraft.cfg or
// sim.cfg: key lines, section headers and their numbers, the file's type and
// the cut into sections.
#include "liveries/aircraft_cfg.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <regex>
#include <utility>

#include <fmt/format.h>

#include "foundation/charset.h"
#include "foundation/log.h"
#include "foundation/text_files.h"
#include "liveries/livery_sections.h"
#include "liveries/scan_reports.h"
#include "refdata/aircraft_database.h"

namespace qhv {

namespace {

namespace fs = std::filesystem;

constexpr auto REGEX_FLAGS = std::regex::ECMAScript | std::regex::icase;
constexpr uint32_t MAX_FLTSIM_NUMBER = 10000;
constexpr std::string_view MALFORMED_HEADER_NUMBER = "10000";
// A "[" at one of these first positions starts another kind of section.
constexpr std::size_t SECTION_BRACKET_POSITIONS = 6;

// One key of the table: its name and its whole-line expression.
struct KeyExpression {
  CfgKey key;
  std::string_view name;
  std::regex expression;
};

// In the order of CfgKey, which indexes it.
const std::array<KeyExpression, 8>& lf_keyExpressions() {
  static const std::array<KeyExpression, 8> table{{
      {CfgKey::title, "title", std::regex(R"(\s*(title)\s*=\s*(.*\S)\s*)", REGEX_FLAGS)},
      {CfgKey::sim, "sim", std::regex(R"(\s*(sim)\s*=\s*(.*\S)\s*)", REGEX_FLAGS)},
      {CfgKey::model, "model", std::regex(R"(\s*(model)\s*=\s*(.*\S)\s*)", REGEX_FLAGS)},
      {CfgKey::texture, "texture", std::regex(R"(\s*(texture)\s*=\s*(.*\S)\s*)", REGEX_FLAGS)},
      {CfgKey::atc_model, "atc_model", std::regex(R"(\s*(atc_model)\s*=\s*(.*\S)\s*)", REGEX_FLAGS)},
      {CfgKey::atc_id, "atc_id", std::regex(R"(\s*(atc_id)\s*=\s*(.*\S)\s*)", REGEX_FLAGS)},
      {CfgKey::atc_parking_types, "atc_parking_types",
       std::regex(R"(\s*(atc_parking_types)\s*=\s*(.*\S)\s*)", REGEX_FLAGS)},
      {CfgKey::atc_parking_codes, "atc_parking_codes",
       std::regex(R"(\s*(atc_parking_codes)\s*=\s*(.*\S)\s*)", REGEX_FLAGS)},
  }};
  return table;
}

const std::regex& lf_headerExpression() {
  static const std::regex expression(R"(\s*(\[fltsim\.)(\d+)\]\s*)", REGEX_FLAGS);
  return expression;
}

// The IVAO model-matching set's file paths; either separator.
const std::regex& lf_ivaoPathExpression() {
  static const std::regex expression(R"(.+[\\/]IVAO_MTL[\\/]IVAO_(\w+)[\\/]aircraft.cfg$)", REGEX_FLAGS);
  return expression;
}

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

bool lf_isRegexSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool lf_equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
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

// The lines of file in any charset; false when it cannot be opened or read.
bool lf_readCfgLines(const fs::path& file, std::vector<std::string>& lines, bool warnWithoutCharset) {
  const Charset charset = gf_detectCharset(file);
  if (charset == Charset::none_found) {
    if (warnWithoutCharset) gf_logWarning(fmt::format("No character set found for {}", file.string()));
    return false;
  }
  lines.reserve(CFG_LINES_RESERVED);
  return gf_readTextLines(charset, file, lines);
}

}  // namespace

std::string lf_keyValue(std::string_view line, CfgKey key) {
  const KeyExpression& entry = lf_keyExpressions()[static_cast<std::size_t>(key)];
  // Only a line whose first non-blank characters are the key's name can
  // match; the cheap test spares the expression for every other line.
  std::size_t start = 0;
  while (start < line.size() && lf_isRegexSpace(line[start])) ++start;
  if (!lf_equalNoCase(line.substr(start, entry.name.size()), entry.name)) return {};
  std::match_results<std::string_view::const_iterator> match;
  if (!std::regex_match(line.begin(), line.end(), match, entry.expression)) return {};
  return match[2].str();
}

std::string lf_fltsimNumber(std::string_view line) {
  if (line.size() >= 2 && line.starts_with("//")) return {};
  if (line.find('[') == std::string_view::npos) return {};
  std::match_results<std::string_view::const_iterator> match;
  if (std::regex_match(line.begin(), line.end(), match, lf_headerExpression())) return match[2].str();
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
  std::smatch match;
  if (!std::regex_match(path, match, lf_ivaoPathExpression())) {
    lf_addInvalidModel("  ", path);
    return {};
  }
  std::string code = match[1].str();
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
  lf_walkSections(
      lines,
      [](const std::string& line) {
        const std::size_t bracket = line.find('[');
        return bracket != std::string::npos && bracket < SECTION_BRACKET_POSITIONS;
      },
      [&](const std::vector<std::string>& section) {
        LiveryList livery = lf_procesFltSimSection({lfolderIndex, section, type, file, folder});
        result.merge(livery, LiveryOrder{});
      });
  return result;
}

LiveryList lf_splitIvaoSections(int32_t lfolderIndex, const std::vector<std::string>& lines,
                                const std::string& type, const fs::path& file, const fs::path& folder) {
  LiveryList result;
  lf_walkSections(
      lines, [](const std::string& line) { return line.find('[') != std::string::npos; },
      [&](const std::vector<std::string>& section) {
        LiveryData livery = lf_processIvaoSection({lfolderIndex, section, type, file, folder});
        if (!livery.airl.empty()) result.push_back(std::move(livery));
      });
  return result;
}

LiveryList lf_searchLiveriesinFile(int32_t lfolderIndex, const fs::path& file) {
  try {
    if (!fs::exists(file)) return {};
    const fs::path folder = lf_folderOf(file);
    std::vector<std::string> lines;
    if (!lf_readCfgLines(file, lines, false)) return {};
    if (!lf_checkFltsimNumbers(lines, file)) return {};
    const std::string type = lf_aircraftTypeOf(file, lines);
    if (type.empty()) return {};
    return lf_splitSections(lfolderIndex, lines, type, file, folder);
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
  if (!lf_readCfgLines(file, lines, true)) return {};
  if (!lf_checkFltsimNumbers(lines, file)) return {};
  return lf_splitIvaoSections(lfolderIndex, lines, type, file, folder);
}

}  // namespace qhv
