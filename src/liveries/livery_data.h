// One installed livery as the scan finds it in an aircraft.cfg section and as
// LiveriesScanned.xml stores it, its order and equality, and the list of
// installed liveries that the scan fills and the processing of the scanned
// liveries reads back from the file. The list is a linked list so that the
// scan moves whole per-file lists into it without copying records; it is
// used on the control thread only, and is empty outside the scan and the
// processing of the scanned liveries.
#pragma once

#include <cstdint>
#include <list>
#include <string>

namespace qhv {

struct LiveryData {
  std::string airl;    // ICAO airline code, "PVT" (private) or "ZZZ" (generic)
  std::string type;    // ICAO aircraft type code
  std::string title;   // the title by which the simulator creates the aircraft
  std::string atcid;   // the registration painted on the livery; empty when none
  int32_t lfolderIndex = 0;  // 1..10: position of the scanned livery folder; 0 when read from the file
  bool cargo = false;
  // The title's aircraft.cfg is Windows-1252: the title is held here in
  // UTF-8, the simulator holds it in Windows-1252. Not compared.
  bool windows1252 = false;

  // An empty record (all texts empty) means "no livery".
  bool empty() const { return airl.empty() && type.empty() && title.empty() && atcid.empty(); }
};

// Equal when airl, type, title, atcid and cargo are equal; the folder index
// is not compared.
bool operator==(const LiveryData& a, const LiveryData& b);

// The order of the list: by airl, then type, then title, each compared byte
// by byte as unsigned bytes (a prefix first). atcid, cargo and the folder
// index take no part, so a stable sort keeps such records in their order.
bool gf_liveryBefore(const LiveryData& a, const LiveryData& b);
struct LiveryOrder {
  bool operator()(const LiveryData& a, const LiveryData& b) const { return gf_liveryBefore(a, b); }
};

using LiveryList = std::list<LiveryData>;

// The installed liveries: the scan's result while it runs, the content of
// LiveriesScanned.xml while the scanned liveries are processed.
extern LiveryList liveriesList;

}  // namespace qhv
