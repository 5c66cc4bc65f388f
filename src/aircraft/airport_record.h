// `Airport`: one airport of the airport list (code, IATA code, position,
// elevation, whether the maker's archive has its stand file). The airport
// list reads them; the park airport keeps a copy of its own.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/geometry.h"

namespace qhv {

struct Airport {
  std::string code;  // ICAO code, the key of the list
  std::string iata;  // may be empty
  double lat = 0.0;  // degrees
  double lon = 0.0;  // degrees
  double alt = 0.0;  // elevation, feet
  int32_t stands = 0;  // 0: no stand file in the maker's archive; above 0: one is there

  // The code ("?" when empty), followed by " (IATA)" when there is an IATA code.
  std::string displayCodes() const {
    std::string text = code.empty() ? std::string("?") : code;
    if (!iata.empty()) text += " (" + iata + ")";
    return text;
  }
  LatLon position() const { return {lat, lon}; }
};

}  // namespace qhv
