#pragma once

// The console and log of the process: seven levels with their colours, the
// options, the rotating "console.log", and the console call through which
// every user prints.

#include "qob_filesystem.hpp"
#include "qob_runtime.hpp"

#include "debugger/console_service.hpp"
#include "debugger/console_call.hpp"
