// The quality factors of a park airport's stands: how much real (observed)
// and soft (guessed) use the stand options describe, 0..100 each, and the
// text the main window shows for them.
#pragma once

#include <string>
#include <vector>

#include "aircraft/stand_records.h"

namespace qhv {

// Qf_real and Qf_soft from the numbered options of STANDS; (-1, -1) when no
// stand has an option. A stand scores min(20 n, 4000) + 10000 + 100 d +
// 2 min(s, 600) for its n options of a kind (d distinct weekdays, s slots in
// all), 0 without one; the mean over all stands x 0.00625, rounded, clamped
// to 0..100.
QualityFactors gf_calcQualityFactors(const std::vector<Stand>& stands);

// Two blanks when both are below 0; "{:2}/{:2}" while Qf_real is below 45;
// else "{:2}" with Qf_real alone.
std::string formatQualityFactors(const QualityFactors& factors);

}  // namespace qhv
