#pragma once
// The dialogs the mode dialog opens for the heated lid of a program: its
// temperatures when held constant ("LID_CONSTANT") or tracking the block
// ("LID_TRACKING"), and the power lid's closing force and opening angle
// ("SET_FORCE"), with the power-lid settings that later programs start from.

#include "platform/ui/Types.h"

namespace calvex {

// The power lid of a program as its LID line writes it: "LIDFORCE " + force
// and "LIDANGLE " + (10 x angle + 70).
struct PowerLidSettings {
  int force = 0;  // closing force setting 0, 1, 2, or 3 for one half
  int angle = 3;  // opening angle setting 0 to 3: 70, 80, 90 or 100 degrees
  friend bool operator==(const PowerLidSettings&, const PowerLidSettings&) = default;
};

inline constexpr int kPowerLidSettings = 4;  // force and angle settings are 0 to 3
inline constexpr int kLowestLidAngle = 70;
inline constexpr int kLidAngleStep = 10;

// The degrees a LID line writes for an angle setting, and the setting of a
// written angle (-1 for one that no setting gives).
int LidAngleDegrees(int angle_setting);
int LidAngleSetting(int degrees);

// The settings last chosen in "Set Power Lid Options": force 0 and angle
// 100 degrees until one is chosen. New programs start from them.
PowerLidSettings LastPowerLidSettings();
// Back to force 0 and angle 100 (start-up and tests).
void ResetLastPowerLidSettings();

// Runs "LID_CONSTANT" ("Lid Constant") over owner, showing lid_temp and
// lid_min as whole degrees. OK takes "Lid Temp" (1 to 110) and "Lid Min"
// (1 to 50), whole numbers, and refuses a minimum that is not below the lid
// temperature ("Min must be < Lid Temp"). Returns 1 with both values set,
// or 0 with both as they were.
int LidConstantDialog(platform::ui::WindowHandle owner, float& lid_temp, float& lid_min);

// Runs "LID_TRACKING" ("Lid Tracking") over owner: "Lid Temp", the degrees
// above the block (1 to 45), and "Lid Min" (1 to 50), whole numbers.
// Returns 1 with both values set, or 0 with both as they were.
int LidTrackingDialog(platform::ui::WindowHandle owner, float& lid_offset, float& lid_min);

// Runs "SET_FORCE" ("Set Power Lid Options") over owner with the settings
// ticked. OK sets them to the choices and keeps them as the last chosen,
// and returns 1; Cancel returns 0 and changes nothing.
int SetForceDialog(platform::ui::WindowHandle owner, PowerLidSettings& settings);

}  // namespace calvex
