// Equality and order of livery records, and the one list of installed
// liveries.
#include "liveries/livery_data.h"

#include <tuple>

namespace qhv {

LiveryList liveriesList;

bool operator==(const LiveryData& a, const LiveryData& b) {
  return std::tie(a.airl, a.type, a.title, a.atcid, a.cargo) == std::tie(b.airl, b.type, b.title, b.atcid, b.cargo);
}

// std::string compares through char_traits<char>, which orders bytes as
// unsigned char (as memcmp does).
bool gf_liveryBefore(const LiveryData& a, const LiveryData& b) {
  return std::tie(a.airl, a.type, a.title) < std::tie(b.airl, b.type, b.title);
}

}  // namespace qhv
