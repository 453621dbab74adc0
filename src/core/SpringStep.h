#pragma once

namespace tolva {

// Steps a damped spring pulling `value` to `target` through this many seconds in short steps (at most a
// second's worth: a stalled frame clock must not cost minutes of steps).
void springStep(double& value, double& velocity, double target, double stiffness, double damping, double seconds);

}  // namespace tolva
