// The block in Log.txt that tells how well the installed liveries served the
// live traffic: the live matches at each step of the matching cascade and the
// aircraft types and airlines whose creation the simulator refused. Written
// every simulator day and when a run closes down; the counts cover the whole
// process.
#pragma once

#include <span>
#include <string>

namespace qhv {

// Writes the summary, unless no live aircraft got a livery yet.
// failedLiveryLines: one line per refused type and airline ("  TYPE AIRLINE").
void gf_logMatchingSummary(std::span<const std::string> failedLiveryLines);

}  // namespace qhv
