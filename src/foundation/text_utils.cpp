// Shared text functions: trimming, comma lists, plural suffixes, number texts,
// log banners, XML attributes and file names from stems.
#include "foundation/text_utils.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace qhv {

namespace {

const std::string pluralSuffix = "s";

// Calls PIECE(view) for every piece between the delimiters. An empty text has
// no pieces; a delimiter at either end gives an empty piece there.
template <typename Fn>
void lf_forEachPiece(std::string_view TEXT, char DELIMITER, Fn&& PIECE) {
  if (TEXT.empty()) return;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = TEXT.find(DELIMITER, start);
    if (end == std::string_view::npos) {
      PIECE(TEXT.substr(start));
      return;
    }
    PIECE(TEXT.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

std::string gf_trim(std::string_view TEXT) {
  const std::size_t first = TEXT.find_first_not_of(trimChars);
  if (first == std::string_view::npos) return {};
  const std::size_t last = TEXT.find_last_not_of(trimChars);
  return std::string(TEXT.substr(first, last - first + 1));
}

std::vector<std::string> gf_split(std::string_view TEXT, char DELIMITER) {
  std::vector<std::string> pieces;
  lf_forEachPiece(TEXT, DELIMITER, [&](std::string_view PIECE) { pieces.push_back(gf_trim(PIECE)); });
  return pieces;
}

std::vector<std::string> gf_splitComma(std::string_view TEXT) { return gf_split(TEXT, ','); }

std::list<std::string> gf_splitToList(std::string_view TEXT) {
  std::list<std::string> pieces;
  lf_forEachPiece(TEXT, ',', [&](std::string_view PIECE) {
    if (pieces.empty() || pieces.back() != PIECE) pieces.emplace_back(PIECE);
  });
  return pieces;
}

void gf_tidyCommaList(std::string& TEXT) {
  if (TEXT.find_first_of(trimChars) == std::string::npos) return;
  TEXT = fmt::format("{}", fmt::join(gf_splitComma(TEXT), ","));
}

bool gf_equalsUpper(std::string_view UPPER_TEXT, std::string_view TEXT) {
  if (UPPER_TEXT.size() != TEXT.size()) return false;
  for (std::size_t i = 0; i < TEXT.size(); ++i) {
    char c = TEXT[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != UPPER_TEXT[i]) return false;
  }
  return true;
}

const std::string& gf_pluralS(int64_t COUNT) { return COUNT == 1 || COUNT < 0 ? emptyString : pluralSuffix; }

const std::string& gf_pluralS(int32_t COUNT) { return gf_pluralS(static_cast<int64_t>(COUNT)); }

const std::string& gf_pluralS(std::size_t COUNT) { return COUNT == 1 ? emptyString : pluralSuffix; }

std::string gf_floatText(float X) {
  if (std::isfinite(X) && X != std::trunc(X)) return fmt::format("{:.1f}", X);
  return fmt::format("{:.0f}", X);
}

std::string gf_starBanner(int WIDTH, int EXTRA, bool LINE_FEED_BEFORE, bool LINE_FEED_AFTER,
                          std::string_view TITLE) {
  int w = WIDTH + EXTRA;
  if ((WIDTH % 2 != 0) != (EXTRA % 2 != 0)) ++w;
  std::string banner;
  if (TITLE.empty()) {
    if (LINE_FEED_BEFORE) banner += '\n';
    banner.append(static_cast<std::size_t>(std::max(w, 0)), '*');
  } else if (static_cast<int64_t>(TITLE.size()) + 2 < w) {
    if (LINE_FEED_BEFORE) banner += '\n';
    const std::string stars(static_cast<std::size_t>(w / 2 - 1), '*');
    banner += fmt::format("{} {} {}", stars, TITLE, stars);
  } else {
    banner = std::string(TITLE);
  }
  if (LINE_FEED_AFTER) banner += '\n';
  return banner;
}

int gf_percent(int64_t PART, int64_t WHOLE) {
  if (WHOLE <= 0) return 0;
  const double percent = std::round(static_cast<double>(PART) * 100.0 / static_cast<double>(WHOLE));
  if (!(percent >= static_cast<double>(std::numeric_limits<int>::min()) &&
        percent <= static_cast<double>(std::numeric_limits<int>::max()))) {
    throw std::range_error(fmt::format("gf_percent: {} of {} does not fit in an int", PART, WHOLE));
  }
  return static_cast<int>(percent);
}

std::string gf_getAttribute(const pugi::xml_node& ELEMENT, const char* NAME) {
  const pugi::xml_attribute attribute = ELEMENT.attribute(NAME);
  return attribute ? std::string(attribute.value()) : std::string();
}

std::string path_to_utf8(const std::filesystem::path& PATH) { return PATH.string(); }

std::string gf_xmlName(std::string_view STEM) { return std::string(STEM) + ".xml"; }

std::filesystem::path gf_xmlPath(std::string_view STEM) { return std::filesystem::path(gf_xmlName(STEM)); }

std::filesystem::path gf_txtPath(std::string_view STEM) { return std::filesystem::path(std::string(STEM) + ".txt"); }

}  // namespace qhv
