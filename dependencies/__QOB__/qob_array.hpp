#pragma once

// Containers: the slot pool and every container built on it or on buffers.

#include "qob_extend.hpp"

#include "array/allocator.hpp"
#include "array/array.hpp"
#include "array/array_list.hpp"
#include "array/list.hpp"
#include "array/set.hpp"
#include "array/soft_set.hpp"
#include "array/hash_set.hpp"
#include "array/bit_set.hpp"
#include "array/deque.hpp"
#include "array/priority.hpp"
