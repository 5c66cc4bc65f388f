// Three-part version numbers of the program and its data files.
#pragma once

#include <compare>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qhv {

struct VersionData {
  int32_t major = 0;
  int32_t minor = 0;
  int32_t patch = 0;

  VersionData() = default;
  constexpr VersionData(int32_t major, int32_t minor, int32_t patch) : major(major), minor(minor), patch(patch) {}
  // From "a.b.c" (any one character between the numbers) or a JSON object
  // with "major", "minor" and "patch". Never throws: what cannot be read
  // stays 0 and is logged.
  explicit VersionData(std::string_view textIn);

  std::string toString() const;
  auto operator<=>(const VersionData&) const = default;
};

// The running program's version.
inline const VersionData programVersion{11, 7, 0};

}  // namespace qhv
