// The choice of an airport's stand file and the place of its learned file.
#include "parking/stand_file_choice.h"

#include <fstream>
#include <regex>
#include <system_error>

#include "refdata/airport_list.h"

namespace qhv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view archiveStock = "archive/stock/";
constexpr std::string_view archiveSimaddon = "archive/simaddon/";
constexpr std::string_view archiveThirdparty = "archive/thirdparty/";
constexpr std::string_view blankEscape = "%20";

// The archived names a link file may hold.
const std::regex& lf_archivedName() {
  static const std::regex form(R"(archive/(stock|simaddon|thirdparty/([A-Za-z0-9._()&'+,\-]|%20)+)/[A-Za-z0-9]{3,4}\.xml)");
  return form;
}

bool lf_exists(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

std::string lf_replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from)) {
    result.append(text.substr(0, at)).append(to);
    text.remove_prefix(at + from.size());
  }
  return result.append(text);
}

bool lf_onlyDots(std::string_view text) { return text.find_first_not_of('.') == std::string_view::npos; }

}  // namespace

bool readLinkFile(const fs::path& path, std::string& name) {
  std::ifstream file(path, std::ios::binary);
  std::string line;
  if (!file || !std::getline(file, line)) return false;
  const std::size_t end = line.find_last_not_of(" \t\r\n\f\v");
  line.resize(end == std::string::npos ? 0 : end + 1);
  const std::size_t xml = line.find(".xml");
  if (line.size() < 4 || xml == std::string::npos) return false;
  line.resize(xml + 4);
  if (!std::regex_match(line, lf_archivedName())) return false;
  // A publisher of dots only would climb out of its folder.
  if (line.starts_with(archiveThirdparty)) {
    const std::string publisher = line.substr(archiveThirdparty.size(), line.rfind('/') - archiveThirdparty.size());
    if (lf_onlyDots(publisher)) return false;
  }
  name = line;
  return true;
}

std::string gf_standFileName(std::string_view code) {
  const std::string file(code);
  for (const fs::path& folder : {thirdpartyStandFolder, orbxStandFolder}) {
    std::string name;
    if (readLinkFile(folder / (file + ".txt"), name)) return name;
    const fs::path generated = folder / (file + ".xml");
    if (lf_exists(generated)) return generated.generic_string();
  }
  const Airport* airport = gf_findAirport(code);
  if (airport != nullptr && airport->stands > 0) return std::string(archiveStock) + file + ".xml";
  return {};
}

bool gf_isStandFileAvailable(std::string_view code) {
  const std::string file(code);
  for (const fs::path& folder : {thirdpartyStandFolder, orbxStandFolder}) {
    if (lf_exists(folder / (file + ".txt")) || lf_exists(folder / (file + ".xml"))) return true;
  }
  const Airport* airport = gf_findAirport(code);
  return airport != nullptr && airport->stands > 0;
}

std::string gf_safePathComponent(std::string_view text) {
  std::string safe;
  safe.reserve(text.size());
  for (const char c : text) {
    const bool refused = static_cast<unsigned char>(c) < 0x20 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
    safe += refused ? '_' : c;
  }
  const std::size_t end = safe.find_last_not_of(". ");
  safe.resize(end == std::string::npos ? 0 : end + 1);
  if (safe.empty() || lf_onlyDots(safe)) return "_";
  return safe;
}

fs::path gf_learnedFilePath(std::string_view code, std::string_view publisher, std::string_view standFileName) {
  if (standFileName.empty()) return {};
  fs::path folder;
  if (publisher == "stock" || publisher == "simaddon") {
    folder = learnedStandFolder / std::string(publisher);
  } else if (!publisher.empty()) {
    folder = learnedStandFolder / "thirdparty" / gf_safePathComponent(publisher);
  } else if (standFileName.starts_with(archiveStock)) {
    folder = learnedStandFolder / "stock";
  } else if (standFileName.starts_with(archiveSimaddon) || standFileName.find("my_ORBX") != std::string_view::npos) {
    folder = learnedStandFolder / "simaddon";
  } else if (standFileName.starts_with(archiveThirdparty)) {
    std::string named(standFileName.substr(archiveThirdparty.size()));
    named.resize(named.rfind('/') == std::string::npos ? 0 : named.rfind('/'));
    folder = learnedStandFolder / "thirdparty" / gf_safePathComponent(lf_replaceAll(named, blankEscape, " "));
  } else {
    folder = learnedStandFolder / "thirdparty";
  }
  return folder / (std::string(code) + ".xml");
}

}  // namespace qhv
