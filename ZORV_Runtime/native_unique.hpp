#pragma once

// The one process-wide slot of the host runtime. Every module of the process
// links this library, so all of them reach the same slot; it holds null or
// the holder of the singleton registry's record.

#include "runtime_export.hpp"

extern "C" {

// Stores *desire when the slot holds *expect and returns what the slot holds
// after the call: (null, null) reads the slot without changing a filled one;
// (null, holder) publishes holder only into an empty slot. A null argument
// pointer counts as pointing to null.
ZORV_RUNTIME_EXPORT void* native_unique_compare_exchange (void* const* expect, void* const* desire);
}
