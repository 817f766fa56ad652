#pragma once

// Foundation core, third layer: lock-free counters and the weak and strong
// references that share one value between threads.

#include "qob_core.hpp"

#include "extend/atomic.hpp"
#include "extend/weak_ref.hpp"
#include "extend/strong_ref.hpp"
