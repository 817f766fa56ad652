#include "native_unique.hpp"

#include <atomic>

namespace {

constinit std::atomic<void*> unique_slot{nullptr};

} // namespace

void* native_unique_compare_exchange (void* const* expect, void* const* desire) {
    void* current = expect != nullptr ? *expect : nullptr;
    void* const desired = desire != nullptr ? *desire : nullptr;
    if (unique_slot.compare_exchange_strong (current, desired))
        return desired;
    // A failed exchange left the slot's content in current.
    return current;
}
