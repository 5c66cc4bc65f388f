// Equality and order of livery records, and the one list of installed
// liveries.
#include "liveries/livery_data.h"

#include <tuple>

namespace qhv {

LiveryList liveriesList;

bool operator==(const LiveryData& A, const LiveryData& B) {
  return std::tie(A.airl, A.type, A.title, A.atcid, A.cargo) == std::tie(B.airl, B.type, B.title, B.atcid, B.cargo);
}

// std::string compares through char_traits<char>, which orders bytes as
// unsigned char (as memcmp does).
bool gf_liveryBefore(const LiveryData& A, const LiveryData& B) {
  return std::tie(A.airl, A.type, A.title) < std::tie(B.airl, B.type, B.title);
}

}  // namespace qhv
