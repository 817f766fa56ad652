#pragma once

// Images of three 8-bit channels bridged to the native image type of the
// image codecs, which the common library provides.

#include "qob_string.hpp"

#include "images/image.hpp"
