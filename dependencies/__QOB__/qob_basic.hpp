#pragma once

// Foundation core, first layer: integer names and tags, literals, the failure
// path, type identity, the global heap, memory primitives and buffers.

#include "basic/types.hpp"
#include "basic/plain.hpp"
#include "basic/exception.hpp"
#include "basic/call_try.hpp"
#include "basic/type_identity.hpp"
#include "basic/global_heap.hpp"
#include "basic/memory.hpp"
#include "basic/buffer.hpp"
