#pragma once

// Everything a step of the module builds on.

#include "ZORV_Runtime/export.hpp"
#include "ZORV_Common/ConsistencyProc.hpp"
#include "ZORV_Common/ProcessFrame.hpp"
