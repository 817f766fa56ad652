#include "native_unique.hpp"

#include <atomic>

namespace {

constinit std::atomic<void*> unique_slot{nullptr};

} // namespace

void* native_unique_compare_exchange (void* const* expect, void* const* desire) {
    void* r1x = expect != nullptr ? *expect : nullptr;
    void* const r2x = desire != nullptr ? *desire : nullptr;
    if (unique_slot.compare_exchange_strong (r1x, r2x))
        return r2x;
    // A failed exchange left the slot's content in r1x.
    return r1x;
}
