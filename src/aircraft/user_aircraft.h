// The user aircraft as the rest of the program knows it: `UserAircraft`, the
// 96-byte sample of definition 403, and what the simulator link derives from
// its answers for the subsystems that do not talk to the simulator: the copy
// of the last sample the control thread took (`userPosition`), and the half
// wing span and size class of the user's model. The simulator link writes
// these, anyone reads them; each is read and written whole.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "aircraft/size_class.h"

namespace qhv {

struct UserAircraft {
  double latitude = 0;             // degrees
  double longitude = 0;            // degrees
  double pitch = 0;                // radians
  double bank = 0;                 // radians
  double heading = 0;              // radians true
  double altitude = 0;             // feet
  double altitudeAboveGround = 0;  // feet
  double groundVelocity = 0;       // knots
  int64_t zuluTime = 0;            // seconds of the day
  int64_t zuluDayOfYear = 0;       // 1..366
  int64_t zuluYear = 0;
  int64_t lightStates = 0;  // bit mask
};
inline constexpr std::size_t USER_AIRCRAFT_BYTES = 96;
static_assert(sizeof(UserAircraft) == USER_AIRCRAFT_BYTES, "UserAircraft is the 96-byte block of definition 403");

class UserAircraftInfo {
 public:
  // `userPosition`: the sample the control thread fetched last.
  UserAircraft position() const;
  void setPosition(const UserAircraft& sample);
  // The newest sample, as the simulator's answer brought it: what the
  // once-a-second collision checks look at.
  UserAircraft newestSample() const;
  void setNewestSample(const UserAircraft& sample);

  // The half span of the user's model in nautical miles (unset until the
  // model was reported) and its size class.
  std::optional<double> halfSpan_NM() const;
  SizeClass sizeClass() const;
  void setModel(std::optional<double> halfSpanNm, SizeClass aircraftClass);

  void reset();

 private:
  mutable std::mutex mutex_;
  UserAircraft position_;
  UserAircraft newest_;
  std::optional<double> halfSpan_;
  SizeClass sizeClass_ = SizeClass::Light;
};

UserAircraftInfo& gf_userAircraft();

}  // namespace qhv
