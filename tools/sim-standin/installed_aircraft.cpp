// Scanning the stand-in's installation for aircraft.cfg files and reading
// their [fltsim.N] titles and model data.
#include "installed_aircraft.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

namespace qhv::simstandin {
namespace {

// Finds the aircraft.cfg files of an installation, reads their titles and model data and looks
// models up by title. scan collects and sorts the paths, then hands the bytes of each file it can
// open to parseAircraftCfg, which converts them to UTF-8 and returns one model per title. add
// stores the models in a vector and maps the upper-cased title to the index there; find folds its
// argument the same way, so both must keep using lf_upper.
std::string lf_upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// The result is a view into the caller's characters, so it must not outlive them. Text of blanks
// alone gives an empty view.
std::string_view lf_trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Writes one code point as one to four bytes, the lead byte telling the length. For U+00E9 the
// second branch gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void lf_appendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Expects the bytes without a byte-order mark. An odd last byte is dropped, and a surrogate
// without its partner becomes U+FFFD, so the output stays valid UTF-8.
std::string lf_utf16ToUtf8(std::string_view bytes, bool bigEndianOrder) {
  std::string out;
  out.reserve(bytes.size() / 2);
  const auto unit = [&](std::size_t i) -> char16_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char16_t>(bigEndianOrder ? (a << 8) | b : (b << 8) | a);
  };
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t first = unit(i);
    // A pair needs four bytes from i on, hence i + 3. Example: D83D DE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = U+1F600.
    if (first >= 0xD800 && first <= 0xDBFF && i + 3 < bytes.size()) {
      const char16_t second = unit(i + 2);
      if (second >= 0xDC00 && second <= 0xDFFF) {
        lf_appendUtf8(out, 0x10000 + ((static_cast<char32_t>(first) - 0xD800) << 10) + (second - 0xDC00));
        // Skips the second half of the pair; the loop's own step skips the first.
        i += 2;
        continue;
      }
    }
    lf_appendUtf8(out, (first >= 0xD800 && first <= 0xDFFF) ? U'\uFFFD' : static_cast<char32_t>(first));
  }
  return out;
}

// "name = value" of a key line, or false.
bool lf_keyValue(std::string_view line, std::string_view& key, std::string_view& value) {
  // Splits at the first '=', so a value may itself contain one.
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  key = lf_trim(line.substr(0, equals));
  value = lf_trim(line.substr(equals + 1));
  return true;
}

// Text after the number is accepted: "8.5 ft" gives 8.5. When no number can be read, from_chars
// leaves value as it was, so the caller's default survives. It also ignores the locale, so the
// decimal sign is a point everywhere.
bool lf_number(std::string_view text, double& value) {
  text = lf_trim(text);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end != text.data();
}

// A section header "[fltsim.N]" (any case, N one digit or more) with
// nothing but blanks around it; LINE is trimmed already.
bool lf_isFltsimHeader(std::string_view line) {
  constexpr std::string_view OPENING = "[fltsim.";
  // The 2 stands for one digit and the closing bracket: "[fltsim.0]" has 10 characters and passes,
  // "[fltsim.]" has 9 and fails. Without this check the empty number would pass, since all_of is
  // true for an empty range.
  if (line.size() < OPENING.size() + 2 || line.back() != ']') return false;
  if (lf_upper(line.substr(0, OPENING.size())) != lf_upper(OPENING)) return false;
  const std::string_view number = line.substr(OPENING.size(), line.size() - OPENING.size() - 1);
  return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool lf_isAircraftCfg(const std::filesystem::path& path) { return lf_upper(path.filename().string()) == "AIRCRAFT.CFG"; }

}  // namespace

// Byte-order marks are tested first because they settle the encoding; without one, the zero
// pattern of the first four bytes decides. Bytes that fit no test are returned unchanged, as are
// texts too short for one.
std::string gf_textAsUtf8(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) return std::string(bytes.substr(3));
  if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) return lf_utf16ToUtf8(bytes.substr(2), false);
  if (bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) return lf_utf16ToUtf8(bytes.substr(2), true);
  // UTF-16 without BOM: ASCII text has a zero in every second byte.
  if (bytes.size() >= 4 && byte(0) != 0 && byte(1) == 0 && byte(2) != 0 && byte(3) == 0) return lf_utf16ToUtf8(bytes, false);
  if (bytes.size() >= 4 && byte(0) == 0 && byte(1) != 0 && byte(2) == 0 && byte(3) != 0) return lf_utf16ToUtf8(bytes, true);
  return std::string(bytes);
}

// Only titles depend on the section. The other keys count wherever they stand in the file, the
// first usable one winning, and apply to every title, so the models are built after the last line.
// A file without titles gives an empty list.
std::vector<InstalledModel> InstalledAircraft::parseAircraftCfg(std::string_view bytes, const std::filesystem::path& file) {
  const std::string text = gf_textAsUtf8(bytes);
  std::vector<std::string> titles;
  InstalledModel model;
  model.file = file;
  bool atcModelFound = false, cgFound = false, pitchFound = false, categoryFound = false;
  bool inFltsim = false;
  std::istringstream lines(text);
  std::string rawLine;
  while (std::getline(lines, rawLine)) {
    // The view points into rawLine and is valid until the next getline. Trimming also removes the
    // '\r' that Windows line ends leave behind.
    const std::string_view line = lf_trim(rawLine);
    if (line.empty() || line.starts_with("//") || line.starts_with(";")) continue;
    if (line.front() == '[') {
      inFltsim = lf_isFltsimHeader(line);
      continue;
    }
    std::string_view key, value;
    if (!lf_keyValue(line, key, value) || value.empty()) continue;
    const std::string upperKey = lf_upper(key);
    if (upperKey == "TITLE" && inFltsim) {
      titles.emplace_back(value);
    } else if (upperKey == "ATC_MODEL" && !atcModelFound) {
      model.atcModel = std::string(value);
      atcModelFound = true;
    } else if (upperKey == "CATEGORY" && !categoryFound) {
      // Cuts a trailing remark before comparing: "Helicopter ; twin" becomes "HELICOPTER". Without
      // a remark find_first_of gives npos and substr keeps the whole value.
      const std::string category = lf_upper(lf_trim(value.substr(0, value.find_first_of(";/"))));
      model.rotorcraft = category == "ROTORCRAFT" || category == "HELICOPTER";
      categoryFound = true;
    } else if (upperKey == "STATIC_CG_HEIGHT" && !cgFound) {
      // The flag is set only when a number was read, so an unreadable entry keeps the default and
      // lets a later one fill it.
      cgFound = lf_number(value.substr(0, value.find_first_of(";/")), model.staticCgHeightFt);
    } else if (upperKey == "STATIC_PITCH" && !pitchFound) {
      pitchFound = lf_number(value.substr(0, value.find_first_of(";/")), model.staticPitchDeg);
    }
  }
  std::vector<InstalledModel> models;
  for (auto& title : titles) {
    InstalledModel one = model;
    one.title = std::move(title);
    models.push_back(std::move(one));
  }
  return models;
}

// The filesystem calls that walk the folders report through error instead of throwing, so a
// missing or unreadable folder ends the loop and yields what was found so far.
InstalledAircraft InstalledAircraft::scan(const std::filesystem::path& install) {
  namespace fs = std::filesystem;
  InstalledAircraft installed;
  std::error_code error;
  fs::path simObjects;
  for (fs::directory_iterator it(install, error), end; !error && it != end; it.increment(error))
    if (it->is_directory(error) && lf_upper(it->path().filename().string()) == "SIMOBJECTS") simObjects = it->path();
  if (simObjects.empty()) return installed;

  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator it(simObjects, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error) && lf_isAircraftCfg(it->path())) files.push_back(it->path());
  }
  // Directory order is unspecified. As add keeps the first model of a title, sorting makes the
  // winner among duplicates the same on each run.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) continue;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    for (auto& model : parseAircraftCfg(bytes.str(), file)) installed.add(std::move(model));
  }
  return installed;
}

void InstalledAircraft::add(InstalledModel model) {
  const std::string key = lf_upper(model.title);
  if (byTitle_.contains(key)) return;  // the first file that has a title wins
  // The size before push_back is the index the new model gets, so the map entry must be made
  // first.
  byTitle_.emplace(key, models_.size());
  models_.push_back(std::move(model));
}

// The pointer leads into models_, and a later add may move the elements and leave it dangling.
const InstalledModel* InstalledAircraft::find(std::string_view title) const {
  const auto it = byTitle_.find(lf_upper(title));
  return it == byTitle_.end() ? nullptr : &models_[it->second];
}

}  // namespace qhv::simstandin
