// The shared knowledge about the user aircraft.
#include "aircraft/user_aircraft.h"

namespace qhv {

// Returns a copy made under the lock, so a reader never gets a sample half overwritten by
// setPosition().
UserAircraft UserAircraftInfo::position() const {
  std::lock_guard lock(mutex_);
  return position_;
}

void UserAircraftInfo::setPosition(const UserAircraft& sample) {
  std::lock_guard lock(mutex_);
  position_ = sample;
}

UserAircraft UserAircraftInfo::newestSample() const {
  std::lock_guard lock(mutex_);
  return newest_;
}

void UserAircraftInfo::setNewestSample(const UserAircraft& sample) {
  std::lock_guard lock(mutex_);
  newest_ = sample;
}

std::optional<double> UserAircraftInfo::halfSpan_NM() const {
  std::lock_guard lock(mutex_);
  return halfSpan_;
}

SizeClass UserAircraftInfo::sizeClass() const {
  std::lock_guard lock(mutex_);
  return sizeClass_;
}

// An empty halfSpanNm clears the stored span, while the class is replaced in either case.
void UserAircraftInfo::setModel(std::optional<double> halfSpanNm, SizeClass aircraftClass) {
  std::lock_guard lock(mutex_);
  halfSpan_ = halfSpanNm;
  sizeClass_ = aircraftClass;
}

// Assigns the fields directly: mutex_ is not recursive, so calling the setters with the lock held
// would lock it twice.
void UserAircraftInfo::reset() {
  std::lock_guard lock(mutex_);
  position_ = {};
  newest_ = {};
  halfSpan_.reset();
  sizeClass_ = SizeClass::Light;
}

// Built on the first call, which the language makes safe between threads.
UserAircraftInfo& gf_userAircraft() {
  static UserAircraftInfo info;
  return info;
}

}  // namespace qhv
