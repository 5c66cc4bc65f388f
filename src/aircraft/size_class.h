// The size classes of aircraft and the per-class table of rates, durations
// and typical wing spans. The aircraft database tells the class of a type;
// the aircraft records take their performance from this table by class.
// Header only, so that any folder can use the type without linking refdata.
// Angles in the table are in degrees as written; records convert them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qhv {

enum class SizeClass : int32_t { Light = 0, Buzjets = 1, Large = 2, Heavy = 3, HighPerf = 4, Rotorcraft = 5 };

inline constexpr std::size_t sizeClassCount = 6;

// The rotation pitch and the climb pitch of a record are varied once by these
// percentages when the record is built.
inline constexpr double ROTATION_PITCH_VARIATION_PCT = 2.5;
inline constexpr double CLIMB_PITCH_VARIATION_PCT = 5.0;

// One column of the size-class table. Pitch follows the simulator's sign:
// negative is nose up.
struct SizeClassConstants {
  SizeClass sizeClass;
  std::string_view name;
  double rotationPitchDeg;
  double climbPitchDeg;
  double baseTurnRateDegPerTick;
  int32_t flareTicks;
  int32_t groundEaseTicks;
  int32_t rotationTicks;
  int32_t climbPitchTicks;
  double maxClimbStepFtPerTick;
  double standSpeedKt;
  double bankRateLimitDegPerTick;
  double maxBankDeg;
  double pitchRateLimitDegPerTick;
  double rotationSpeedKt;
  // The wing span (rotor diameter for rotorcraft) of a typical member of the
  // class. Its half, in nautical miles, stands in for a class whose types have
  // no wing span in the aircraft database.
  double typicalWingspanM;

  static constexpr double METERS_PER_NM = 1852.0;
  constexpr double typicalHalfSpanNm() const { return typicalWingspanM * 0.5 / METERS_PER_NM; }
};

// Indexed by the value of SizeClass.
inline constexpr std::array<SizeClassConstants, sizeClassCount> sizeClassTable{{
    // class, name, rotation pitch, climb pitch, base turn rate, flare, ground ease, rotation, climb pitch ticks,
    // max climb step, stand speed, bank rate limit, max bank, pitch rate limit, rotation speed, typical span
    {SizeClass::Light, "Light", -9.0, -15.0, 0.15, 250, 250, 100, 200, 0.5, 5.0, 0.035, 40.0, 0.01, 90.0, 11.0},
    {SizeClass::Buzjets, "Buzjets", -8.0, -18.0, 0.1, 300, 300, 200, 250, 0.75, 4.5, 0.0275, 35.0, 0.0085, 110.0,
     16.0},
    {SizeClass::Large, "Large", -6.0, -16.5, 0.07, 400, 350, 200, 300, 0.6, 4.0, 0.02, 30.0, 0.0075, 140.0, 34.0},
    {SizeClass::Heavy, "Heavy", -5.0, -12.5, 0.05, 450, 450, 250, 400, 0.5, 3.0, 0.015, 20.0, 0.005, 150.0, 60.0},
    {SizeClass::HighPerf, "HighPerf", -6.0, -20.0, 0.1, 150, 150, 100, 200, 1.0, 4.5, 0.1, 90.0, 0.03, 220.0, 11.0},
    {SizeClass::Rotorcraft, "Rotorcraft", -20.0, -30.0, 0.2, 100, 100, 100, 100, 0.75, 5.0, 0.06, 75.0, 0.03, 0.0,
     12.0},
}};

static_assert(
    [] {
      for (std::size_t i = 0; i < sizeClassCount; ++i) {
        if (static_cast<std::size_t>(sizeClassTable[i].sizeClass) != i) return false;
      }
      return true;
    }(),
    "sizeClassTable must be indexed by SizeClass");

// The table column of a class; std::out_of_range for a value outside it.
inline const SizeClassConstants& gf_sizeClassConstants(SizeClass aircraftClass) {
  const auto index = static_cast<int32_t>(aircraftClass);
  if (index < 0 || static_cast<std::size_t>(index) >= sizeClassCount) {
    throw std::out_of_range("size class " + std::to_string(index) + " is not in the size-class table");
  }
  return sizeClassTable[static_cast<std::size_t>(index)];
}

// "Light", "Buzjets", ...; std::out_of_range for a value outside the table.
inline std::string_view sizeClassName(SizeClass aircraftClass) { return gf_sizeClassConstants(aircraftClass).name; }

}  // namespace qhv
