// UTC time texts, the week time of the parking statistics, and half-hour
// slot sets. The PC's local time zone is never used.
#pragma once

#include <string>

namespace qhv {

// "Tue Dec 15 06:54:00 2026" (24 characters); "Invalid time" when the time
// cannot be converted.
std::string gf_utcTimeText(double SECONDS_SINCE_1970);

}  // namespace qhv
