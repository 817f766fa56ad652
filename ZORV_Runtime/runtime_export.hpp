#pragma once

// Marks what the host runtime exports; it is built with hidden visibility.
#define ZORV_RUNTIME_EXPORT __attribute__ ((visibility ("default")))
