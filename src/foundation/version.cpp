// Reading and printing of VersionData.
#include "foundation/version.h"

#include <charconv>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "foundation/log.h"
#include "foundation/outside_text.h"

namespace qhv {

namespace {

int32_t lf_versionPart(std::string_view digits) {
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size())
    throw std::runtime_error("parse error in version string");
  return value;
}

// The three numbers of a version text.
struct VersionParts {
  std::string_view major;
  std::string_view minor;
  std::string_view patch;
};

bool lf_isDigit(char c) { return c >= '0' && c <= '9'; }
// The characters that "any one character" does not take.
bool lf_isLineEnd(char c) { return c == '\n' || c == '\r'; }

// The whole text is digits, any one character but a line end, digits, one
// such character, digits ("11.7.0", also "11x7y0"). Where digits could also
// be the separators, the first number is the longest that lets the rest
// match, then the second: the split that a backtracking matcher of the
// pattern (\d+).(\d+).(\d+) finds. Linear in the length of the text.
std::optional<VersionParts> lf_splitVersion(std::string_view text) {
  const std::size_t size = text.size();
  // runEnd[i]: where the digits from i on end (i itself when text[i] is no
  // digit); the text ends in digits alone when they run from i to its end.
  std::vector<std::size_t> runEnd(size + 1, size);
  for (std::size_t i = size; i-- > 0;) runEnd[i] = lf_isDigit(text[i]) ? runEnd[i + 1] : i;
  const auto digitsToEnd = [&](std::size_t i) { return i < size && runEnd[i] == size; };
  const std::size_t firstRun = runEnd[0];
  for (std::size_t majorEnd = firstRun; majorEnd >= 1; --majorEnd) {
    const std::size_t minorStart = majorEnd + 1;
    if (minorStart >= size || lf_isLineEnd(text[majorEnd])) continue;
    const std::size_t minorRun = runEnd[minorStart];
    // The second separator: inside the digit run only when the run reaches
    // the end of the text (digits must follow it to the end), and then as
    // late as it can be; else the character that ends the run.
    std::size_t separator = 0;
    if (minorRun == size) {
      if (size < minorStart + 3) continue;
      separator = size - 2;
    } else {
      separator = minorRun;
      if (separator == minorStart || lf_isLineEnd(text[separator]) || !digitsToEnd(separator + 1)) continue;
    }
    return VersionParts{text.substr(0, majorEnd), text.substr(minorStart, separator - minorStart),
                        text.substr(separator + 1)};
  }
  return std::nullopt;
}

}  // namespace

VersionData::VersionData(std::string_view textIn) {
  if (textIn.empty()) return;
  try {
    if (const auto parts = lf_splitVersion(textIn)) {
      major = lf_versionPart(parts->major);
      minor = lf_versionPart(parts->minor);
      patch = lf_versionPart(parts->patch);
      return;
    }
    const auto json = nlohmann::json::parse(textIn);
    if (!json.is_object()) return;
    if (json.contains("major")) major = json.at("major").get<int32_t>();
    if (json.contains("minor")) minor = json.at("minor").get<int32_t>();
    if (json.contains("patch")) patch = json.at("patch").get<int32_t>();
  } catch (const std::exception& e) {
    gf_log(fmt::format("{} exception: {}", "VersionData", gf_echoText(e.what())));
  }
}

std::string VersionData::toString() const { return fmt::format("{}.{}.{}", major, minor, patch); }

}  // namespace qhv
