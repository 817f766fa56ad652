#pragma once

// A pose is seven doubles: the rotation quaternion qx, qy, qz, qw (qw the
// scalar part), then the translation tx, ty, tz.

#include "qob_math.hpp"

namespace QOB {

using POSE = Array<double, ARGC<7>>;

// T R: maps a point given in the pose's frame to R p + t.
inline Matrix<double> pose_to_matrix (const POSE& pose) {
    const auto rotation = Matrix<double>::make_rotation (pose[0], pose[1], pose[2], pose[3]);
    const auto translation = Matrix<double>::make_translation (pose[4], pose[5], pose[6]);
    return translation.mul (rotation);
}

} // namespace QOB
