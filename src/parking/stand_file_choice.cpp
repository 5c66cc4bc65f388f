// The choice of an airport's stand file and the place of its learned file.
#include "parking/stand_file_choice.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "refdata/airport_list.h"

namespace qhv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view archiveStock = "archive/stock/";
constexpr std::string_view archiveSimaddon = "archive/simaddon/";
constexpr std::string_view archiveThirdparty = "archive/thirdparty/";
// Only this escape is accepted in a publisher folder; lf_isPublisher refuses a '%' that does not
// begin "%20", so "a%2Fb" fails.
constexpr std::string_view blankEscape = "%20";

bool lf_isLetterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// One or more of letters, digits, ". _ ( ) & ' + , -" and "%20".
bool lf_isPublisher(std::string_view text) {
  // Neither '/' nor '%' may be added here. A slash would let a publisher span several folders, and
  // a bare '%' would admit other escapes.
  constexpr std::string_view OTHERS = "._()&'+,-";
  if (text.empty()) return false;
  while (!text.empty()) {
    if (text.starts_with(blankEscape)) {
      text.remove_prefix(blankEscape.size());
    } else if (lf_isLetterOrDigit(text.front()) || OTHERS.find(text.front()) != std::string_view::npos) {
      text.remove_prefix(1);
    } else {
      return false;
    }
  }
  return true;
}

// The archived names a link file may hold, as a whole line:
// archive/stock/CODE.xml, archive/simaddon/CODE.xml or
// archive/thirdparty/PUBLISHER/CODE.xml, CODE being 3 or 4 letters or digits.
// Matched by hand in one pass: the line comes from a file of the user's.
bool lf_isArchivedName(std::string_view line) {
  constexpr std::string_view ARCHIVE = "archive/";
  constexpr std::string_view EXTENSION = ".xml";
  if (!line.starts_with(ARCHIVE) || !line.ends_with(EXTENSION)) return false;
  // The prefix and the extension cannot overlap, so a line that passed both tests has at least 12
  // characters and this length cannot wrap below zero.
  std::string_view rest = line.substr(ARCHIVE.size(), line.size() - ARCHIVE.size() - EXTENSION.size());
  const std::size_t slash = rest.rfind('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view code = rest.substr(slash + 1);
  if (code.size() < 3 || code.size() > 4 || !std::all_of(code.begin(), code.end(), lf_isLetterOrDigit)) return false;
  const std::string_view folder = rest.substr(0, slash + 1);
  if (folder == archiveStock.substr(ARCHIVE.size()) || folder == archiveSimaddon.substr(ARCHIVE.size())) return true;
  const std::string_view thirdparty = archiveThirdparty.substr(ARCHIVE.size());
  // The last character dropped is the closing slash. For "archive/thirdparty/EGLL.xml" the folder
  // is just "thirdparty/", the length wraps to npos, substr yields an empty text and
  // lf_isPublisher refuses it.
  return folder.starts_with(thirdparty) && lf_isPublisher(folder.substr(thirdparty.size(), folder.size() - thirdparty.size() - 1));
}

bool lf_exists(const fs::path& path) {
  std::error_code error;
  // The error_code overload does not throw on a file system error; such a path, like a folder,
  // counts as not existing.
  return fs::is_regular_file(path, error);
}

// Consumes text from the front, so a replacement is not searched again. The text in from must not
// be empty, or the loop would not end.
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
  // The file is opened in binary mode, so a Windows line end leaves a '\r' here that must be cut
  // as well.
  const std::size_t end = line.find_last_not_of(" \t\r\n\f\v");
  line.resize(end == std::string::npos ? 0 : end + 1);
  const std::size_t xml = line.find(".xml");
  if (line.size() < 4 || xml == std::string::npos) return false;
  // Text after the first ".xml" is dropped before the form is checked: "archive/stock/EGLL.xml
  // old" is taken as "archive/stock/EGLL.xml".
  line.resize(xml + 4);
  if (!lf_isArchivedName(line)) return false;
  // A publisher of dots only would climb out of its folder.
  if (line.starts_with(archiveThirdparty)) {
    const std::string publisher = line.substr(archiveThirdparty.size(), line.rfind('/') - archiveThirdparty.size());
    if (lf_onlyDots(publisher)) return false;
  }
  // The caller's name is written only after all checks, so it stays untouched when the result is
  // false.
  name = line;
  return true;
}

std::string gf_standFileName(std::string_view code) {
  const std::string file(code);
  for (const fs::path& folder : {thirdpartyStandFolder, orbxStandFolder}) {
    std::string name;
    // An invalid link file does not end the search; the generated file beside it is tried next,
    // then the next folder.
    if (readLinkFile(folder / (file + ".txt"), name)) return name;
    const fs::path generated = folder / (file + ".xml");
    if (lf_exists(generated)) return generated.generic_string();
  }
  const Airport* airport = gf_findAirport(code);
  if (airport != nullptr && airport->stands > 0) return std::string(archiveStock) + file + ".xml";
  return {};
}

// Looks only for the presence of a link file, so this can be true while gf_standFileName returns
// an empty name. Callers must still handle that.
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
    // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative, fall
    // below 0x20 and turn every non-ASCII letter into '_'.
    const bool refused = static_cast<unsigned char>(c) < 0x20 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
    safe += refused ? '_' : c;
  }
  // Trimming follows the replacement: "a/b. " becomes "a_b. " and then "a_b", while ".." shrinks
  // to nothing and ends as "_".
  const std::size_t end = safe.find_last_not_of(". ");
  safe.resize(end == std::string::npos ? 0 : end + 1);
  if (safe.empty() || lf_onlyDots(safe)) return "_";
  return safe;
}

fs::path gf_learnedFilePath(std::string_view code, std::string_view publisher, std::string_view standFileName) {
  if (standFileName.empty()) return {};
  fs::path folder;
  // A given publisher decides before the stand file name does; the name is consulted only when the
  // publisher is empty.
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
    // "archive/thirdparty/Some%20Pub/EGLL.xml" gives the folder "Some Pub", the same one the
    // publisher "Some Pub" gets above, so both ways lead to one learned file.
    folder = learnedStandFolder / "thirdparty" / gf_safePathComponent(lf_replaceAll(named, blankEscape, " "));
  } else {
    folder = learnedStandFolder / "thirdparty";
  }
  return folder / (std::string(code) + ".xml");
}

}  // namespace qhv
