#pragma once

// Numeric helpers: absolute value, guarded reciprocal, flooring to a multiple,
// the exponential series, and the decimal-to-double steps of the text readers.

#include "math/math_proc.hpp"
#include "math/math_static_proc.hpp"
#include "math/vector.hpp"
#include "math/matrix.hpp"
