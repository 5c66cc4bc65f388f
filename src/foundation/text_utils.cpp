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

// Cuts, compares and formats short texts without keeping state between calls. The splitting
// functions all run on lf_forEachPiece, which hands out views into the caller's text; they store
// copies, so their results outlive that text. The plural functions instead return references to
// constants that live as long as the program.
const std::string pluralSuffix = "s";

// Calls piece(view) for every piece between the delimiters. An empty text has
// no pieces; a delimiter at either end gives an empty piece there.
template <typename Fn>
void lf_forEachPiece(std::string_view text, char delimiter, Fn&& piece) {
  if (text.empty()) return;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(delimiter, start);
    // The last piece has no delimiter after it. For "A," start becomes 2, the size of the text;
    // find then gives npos and substr(2) is a valid empty piece.
    if (end == std::string_view::npos) {
      piece(text.substr(start));
      return;
    }
    piece(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

std::string gf_trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(trimChars);
  if (first == std::string_view::npos) return {};
  // Cannot be npos here, since at least one character to keep was found. " ab " gives first 1 and
  // last 2, so 2 characters are copied.
  const std::size_t last = text.find_last_not_of(trimChars);
  return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> gf_split(std::string_view text, char delimiter) {
  std::vector<std::string> pieces;
  lf_forEachPiece(text, delimiter, [&](std::string_view piece) { pieces.push_back(gf_trim(piece)); });
  return pieces;
}

std::vector<std::string> gf_splitComma(std::string_view text) { return gf_split(text, ','); }

std::list<std::string> gf_splitToList(std::string_view text) {
  std::list<std::string> pieces;
  lf_forEachPiece(text, ',', [&](std::string_view piece) {
    // Pieces are compared as they stand, so "A, A" keeps both "A" and " A".
    if (pieces.empty() || pieces.back() != piece) pieces.emplace_back(piece);
  });
  return pieces;
}

void gf_tidyCommaList(std::string& text) {
  // Spares the rebuild for a list that is already tidy. "A1, B2 ,C3" becomes "A1,B2,C3", while
  // blanks inside a piece stay.
  if (text.find_first_of(trimChars) == std::string::npos) return;
  text = fmt::format("{}", fmt::join(gf_splitComma(text), ","));
}

bool gf_equalsUpper(std::string_view upperText, std::string_view text) {
  if (upperText.size() != text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Done by hand so that the locale plays no part and bytes of multi-byte UTF-8 characters stay
    // as they are. Since c is never a lower-case letter afterwards, an upperText that contains one
    // never matches.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upperText[i]) return false;
  }
  return true;
}

const std::string& gf_pluralS(int64_t count) { return count == 1 || count < 0 ? emptyString : pluralSuffix; }

const std::string& gf_pluralS(int32_t count) { return gf_pluralS(static_cast<int64_t>(count)); }

const std::string& gf_pluralS(std::size_t count) { return count == 1 ? emptyString : pluralSuffix; }

std::string gf_floatText(float x) {
  // The choice depends on the value before rounding: 2 gives "2", but 2.04 gives "2.0" and 0.96
  // gives "1.0".
  if (std::isfinite(x) && x != std::trunc(x)) return fmt::format("{:.1f}", x);
  return fmt::format("{:.0f}", x);
}

std::string gf_starBanner(int width, int extra, bool lineFeedBefore, bool lineFeedAfter,
                          std::string_view title) {
  int w = width + extra;
  // The parities differ exactly when the sum is odd, so w is even from here on and halves without
  // a remainder: 80 and 3 give 83, then 84.
  if ((width % 2 != 0) != (extra % 2 != 0)) ++w;
  std::string banner;
  if (title.empty()) {
    if (lineFeedBefore) banner += '\n';
    banner.append(static_cast<std::size_t>(std::max(w, 0)), '*');
  } else if (static_cast<int64_t>(title.size()) + 2 < w) {
    if (lineFeedBefore) banner += '\n';
    // The condition above makes w at least 4 for any title, so there is at least one star on each
    // side. With w 40 and a title of 6 characters each side has 19 stars and the line is 46 long:
    // w counts the stars and the two blanks, not the title.
    const std::string stars(static_cast<std::size_t>(w / 2 - 1), '*');
    banner += fmt::format("{} {} {}", stars, title, stars);
  } else {
    banner = std::string(title);
  }
  if (lineFeedAfter) banner += '\n';
  return banner;
}

int gf_percent(int64_t part, int64_t whole) {
  if (whole <= 0) return 0;
  // Multiplying as double avoids an overflow of part * 100 in 64 bits. Halves round away from
  // zero: 1 of 8 is 12.5 and gives 13.
  const double percent = std::round(static_cast<double>(part) * 100.0 / static_cast<double>(whole));
  // Converting a double outside the range of int is undefined, so the range is tested before the
  // cast.
  if (!(percent >= static_cast<double>(std::numeric_limits<int>::min()) &&
        percent <= static_cast<double>(std::numeric_limits<int>::max()))) {
    throw std::range_error(fmt::format("gf_percent: {} of {} does not fit in an int", part, whole));
  }
  return static_cast<int>(percent);
}

std::string gf_getAttribute(const pugi::xml_node& element, const char* name) {
  const pugi::xml_attribute attribute = element.attribute(name);
  // A missing attribute and one with an empty value give the same result.
  return attribute ? std::string(attribute.value()) : std::string();
}

std::string path_to_utf8(const std::filesystem::path& path) { return path.string(); }

std::string gf_xmlName(std::string_view stem) { return std::string(stem) + ".xml"; }

std::filesystem::path gf_xmlPath(std::string_view stem) { return std::filesystem::path(gf_xmlName(stem)); }

std::filesystem::path gf_txtPath(std::string_view stem) { return std::filesystem::path(std::string(stem) + ".txt"); }

}  // namespace qhv
