#pragma once

// Geometry on top of the numeric helpers: poses to matrices, triangle
// normals, normalised coordinates to pixels, and the plain value records.

#include "qob_math.hpp"

#include "geometry/pack.hpp"
#include "geometry/pose.hpp"
#include "geometry/triangle_normal.hpp"
#include "geometry/pixel.hpp"
