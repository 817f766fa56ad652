#pragma once

// JSON and XML documents: parsing into immutable node trees, reading them by
// name and position, typed values with defaults, and the merge of several
// XML settings documents.

#include "qob_stream.hpp"
#include "serialization/json_parser.hpp"
#include "serialization/parser_value.hpp"
#include "serialization/xml_parser.hpp"
