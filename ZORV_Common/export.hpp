#pragma once

// Everything a step of the module builds on.

#include "ZORV_Runtime/export.hpp"
#include "ZORV_Common/ConsistencyProc.hpp"
#include "ZORV_Common/ProcessFrame.hpp"
#include "ZORV_Common/DLL.hpp"
#include "ZORV_Common/STLStreamLogger.hpp"
#include "ZORV_Common/PlyReader.hpp"
