#include "thread/thread_context.hpp"

#include <utility>

namespace QOB {

namespace {

// Only its own thread reads or replaces it.
thread_local StrongRef<Interface> tContext;

} // namespace

const Interface* ThreadContext::current () {
    return tContext.exist () ? &tContext.to () : nullptr;
}

StrongRef<Interface> ThreadContext::capture () {
    return tContext.share ();
}

ThreadContext::Scope::Scope (const StrongRef<Interface>& context) : mOuter (std::move (tContext)) {
    tContext = context.share ();
}

ThreadContext::Scope::~Scope () noexcept {
    tContext = std::move (mOuter);
}

} // namespace QOB
