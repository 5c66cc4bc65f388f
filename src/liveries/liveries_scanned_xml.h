// LiveriesScanned.xml: the saved result of the liveries scan, so that later
// starts need no scan. The writer saves `liveriesList` as it stands (the
// scan hands it over sorted); the reader fills `liveriesList` from the file,
// sorted, for the processing of the scanned liveries. The file has the meta
// block and then <liveries> with one <liv airl type [cargo] title [atcid]/>
// per livery.
#pragma once

#include <filesystem>

#include "liveries/livery_data.h"

namespace qhv {

// Saves `liveriesList` to output/LiveriesScanned.xml and logs the count; an
// empty list writes nothing and leaves an existing file alone. The file is
// saved whole or not at all (temporary file, flushed, renamed); a failed save
// raises UserErrorException 99 "Saving {} failed: {}" and leaves the file as
// it was.
void lf_writeLiveriesScanned();

// Replaces `liveriesList` by the liveries of output/LiveriesScanned.xml,
// sorted. Raises UserErrorException 51 (file not loaded), 52 (no
// <liveries>), 999 (a <liv> without airl, type or title) and 533 (no <liv>).
void lf_readLiveriesScanned();

}  // namespace qhv
