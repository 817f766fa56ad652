#pragma once

// The dependency graph on which every step declares and plays its nodes.

#include "qob_array.hpp"

#include "functional/syntax_tree.hpp"
