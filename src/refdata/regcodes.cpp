// The readers of the AIG registration codes (an XML document of livery
// elements) and of the user's regcode files (text lines of title,
// registrations and the special mark, in any charset an editor writes). Both
// append RegcodeEntry records to the caller's list and report refused input
// as warnings and a false result.
#include "refdata/regcodes.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <list>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "foundation/charset.h"
#include "foundation/log.h"
#include "foundation/text_files.h"
#include "foundation/text_utils.h"

namespace qhv {

namespace {

constexpr std::size_t MIN_REGISTRATION_CHARS = 3;
constexpr std::size_t MAX_REGISTRATION_CHARS = 12;
constexpr std::string_view specialMark = "#";

std::string_view lf_liveryWord(std::size_t count) { return count == 1 ? "livery" : "liveries"; }

std::vector<std::string> lf_registrations(std::string_view text) {
  std::list<std::string> parts = gf_splitToList(text);
  return {std::make_move_iterator(parts.begin()), std::make_move_iterator(parts.end())};
}

bool lf_validRegistrationLength(const std::string& registration) {
  return registration.size() >= MIN_REGISTRATION_CHARS && registration.size() <= MAX_REGISTRATION_CHARS;
}

// One line of a regcode file; false when the line is refused.
bool lf_readRegcodeLine(const std::string& line, const std::filesystem::path& file, std::vector<RegcodeEntry>& list) {
  std::vector<std::string> fields = gf_split(line, ';');
  if (fields.size() >= 4) {
    gf_logWarning(fmt::format("{}: wrong format '{}'", file.string(), line));
    return false;
  }
  if (fields.size() == 1) {
    if (!fields[0].empty()) list.push_back({std::move(fields[0]), {}, false});
    return true;
  }
  // Two or three fields.
  std::vector<std::string> registrations = lf_registrations(fields[1]);
  if (registrations.empty()) return true;
  bool ok = true;
  std::vector<std::string> taken;
  for (std::string& registration : registrations) {
    if (lf_validRegistrationLength(registration)) {
      taken.push_back(std::move(registration));
    } else {
      gf_logWarning(fmt::format("wrong regcode length '{}' in {}", registration, file.string()));
      ok = false;
    }
  }
  if (registrations.size() == 1) {
    // A single registration always reserves the livery for it.
    if (!taken.empty()) list.push_back({std::move(fields[0]), std::move(taken), true});
    return ok;
  }
  if (taken.empty()) {
    gf_logWarning(fmt::format("{} ; regs empty?", file.string()));
    return ok;
  }
  const bool special = fields.size() == 3 && fields[2] == specialMark;
  list.push_back({std::move(fields[0]), std::move(taken), special});
  return ok;
}

}  // namespace

bool gf_readAigRegcodes(std::vector<RegcodeEntry>& list, const std::filesystem::path& xmlPath) {
  pugi::xml_document doc;
  if (!doc.load_file(xmlPath.c_str(), pugi::parse_default, pugi::encoding_auto)) {
    gf_logWarning(fmt::format("Failed to load {}", xmlPath.string()));
    return false;
  }
  bool ok = true;
  if (const pugi::xml_node root = doc.child("AIG-regcodes")) {
    std::string lastTitle;
    for (const pugi::xml_node livery : root.children("livery")) {
      std::string title = gf_getAttribute(livery, "title");
      if (title.empty()) continue;
      if (title == lastTitle) {
        gf_logWarning(fmt::format("SAME AS PREVIOUS title '{}'", title));
        ok = false;
        continue;
      }
      lastTitle = title;
      list.push_back({std::move(title), lf_registrations(livery.attribute("reg").as_string()),
                      livery.attribute("special").as_bool(false)});
    }
  }
  gf_log(fmt::format("{} {} read from AIG-regcodes", list.size(), lf_liveryWord(list.size())));
  return ok;
}

bool gf_readRegcodeFiles(const std::filesystem::path& folder, std::vector<RegcodeEntry>& list) {
  bool ok = true;
  try {
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.is_regular_file() && gf_equalsUpper(".TXT", entry.path().extension().string())) {
        files.push_back(entry.path());
      }
    }
    // The listing order of a folder is not defined here; name order is what
    // the user sees.
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
      gf_log(fmt::format("Processing regcodes file '{}'", file.string()));
      // Users save these files from any editor: read them by their charset.
      std::vector<std::string> lines;
      if (!gf_readTextLines(gf_detectCharset(file), file, lines)) ok = false;
      for (const std::string& line : lines) {
        if (line.empty()) continue;
        if (!lf_readRegcodeLine(line, file, list)) ok = false;
      }
    }
  } catch (const std::exception& e) {
    gf_logWarning(fmt::format("Error reading regcode files in {}, what: {}", folder.string(), e.what()));
    return false;
  }
  gf_log(fmt::format("{} {}", list.size(), lf_liveryWord(list.size())));
  return ok;
}

}  // namespace qhv
