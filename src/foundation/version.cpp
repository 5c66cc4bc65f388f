// Reading and printing of VersionData; the text of UserErrorException.
#include "foundation/version.h"

#include <charconv>
#include <regex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "foundation/log.h"

namespace qhv {

namespace {

int32_t lf_versionPart(const std::string& digits) {
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size())
    throw std::runtime_error("parse error in version string");
  return value;
}

}  // namespace

VersionData::VersionData(std::string_view textIn) {
  if (textIn.empty()) return;
  try {
    static const std::regex threeNumbers(R"((\d+).(\d+).(\d+))");
    const std::string text(textIn);
    std::smatch match;
    if (std::regex_match(text, match, threeNumbers)) {
      major = lf_versionPart(match[1].str());
      minor = lf_versionPart(match[2].str());
      patch = lf_versionPart(match[3].str());
      return;
    }
    const auto json = nlohmann::json::parse(text);
    if (!json.is_object()) return;
    if (json.contains("major")) major = json.at("major").get<int32_t>();
    if (json.contains("minor")) minor = json.at("minor").get<int32_t>();
    if (json.contains("patch")) patch = json.at("patch").get<int32_t>();
  } catch (const std::exception& e) {
    gf_log(fmt::format("{} exception: {}", "VersionData", e.what()));
  }
}

std::string VersionData::toString() const { return fmt::format("{}.{}.{}", major, minor, patch); }

UserErrorException::UserErrorException(int32_t code, const std::string& message)
    : std::runtime_error(code == 99 ? message : fmt::format("{}: {}", code, message)), code_(code) {}

}  // namespace qhv
