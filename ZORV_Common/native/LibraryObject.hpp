#pragma once

// A native library's handle, loaded once, and the objects that the library
// makes and must destroy itself (a stitcher, a filter). An object is held
// with its destroy action, which its release runs exactly once, through the
// handle that made it; the handle must therefore outlive it. The steps hold
// the handle in a node on which the object's function node depends.

#include "geometry/pack.hpp"

#include "qob_core.hpp"

namespace ZORV {

// The actor of a library handle node: the library is loaded only while the
// node holds no handle; a failed load leaves it empty.
template <class HANDLE>
void make_library_handle (QOB::AutoRef<HANDLE>& handle) {
    if (!handle.exist ())
        handle = QOB::AutoRef<HANDLE>::make ();
}

// mP1 is the library's object, never null; mP2 destroys it.
template <class OBJECT>
using LibraryObject = QOB::UniqueRef<QOB::PACK<OBJECT*, QOB::Function<void ()>>>;

// A new object from create (); destroy (object) runs once when it is
// released. A null object fails "me.mP1 != nullptr" and leaves nothing to
// destroy. Assigned over another, the new object exists before the old one
// is destroyed.
template <class OBJECT, class CREATE, class DESTROY>
LibraryObject<OBJECT> make_library_object (const CREATE& create, const DESTROY& destroy) {
    using INSTANCE = QOB::PACK<OBJECT*, QOB::Function<void ()>>;
    return LibraryObject<OBJECT> (
        [&create, &destroy] (INSTANCE& me) {
            me.mP1 = create ();
            dynamic_assert (me.mP1 != nullptr);
            // The holder keeps me at one address until after the release.
            INSTANCE* const self = &me;
            me.mP2 = QOB::Function<void ()> ([destroy, self] () { destroy (self->mP1); });
        },
        [] (INSTANCE& me) { me.mP2.invoke (); });
}

// The same from the handle's create and destroy entries.
template <class HANDLE, class OBJECT>
LibraryObject<OBJECT> make_library_object (const QOB::AutoRef<HANDLE>& handle, OBJECT* (*HANDLE::*create) (),
                                           void (*HANDLE::*destroy) (OBJECT*)) {
    return make_library_object<OBJECT> ([&handle, create] () { return (handle.to ().*create) (); },
                                        [&handle, destroy] (OBJECT* const& me) { (handle.to ().*destroy) (me); });
}

} // namespace ZORV
