#pragma once

// Foundation core, second layer: reference records and their guarded typed
// access, the owning references and callables.

#include "qob_basic.hpp"

#include "core/reference.hpp"
#include "core/place_holder.hpp"
#include "core/auto_ref.hpp"
#include "core/shared_ref.hpp"
#include "core/any_ref.hpp"
#include "core/function.hpp"
#include "core/unique_ref.hpp"
