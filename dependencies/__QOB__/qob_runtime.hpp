#pragma once

// The running process: process-wide singletons shared with the host and the
// other modules through the host runtime's slot, and the queries and commands
// of the process.

#include "qob_thread.hpp"

#include "runtime/global_runtime.hpp"
#include "runtime/type_name.hpp"
#include "runtime/global_static_engine.hpp"
#include "runtime/global_static.hpp"
