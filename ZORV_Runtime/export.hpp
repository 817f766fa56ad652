#pragma once

// The host interface: what a host sees of a processing step, and how it gets
// one. A module exports one factory per step it contains.

#include "qob_extend.hpp"
#include "qob_string.hpp"

// Marks a factory as exported from a module built with hidden visibility.
#define ZORV_EXPORT __attribute__ ((visibility ("default")))

namespace ZORV {

// One processing step. The host calls initialize with the project folder,
// then run, and destroys the step by releasing its last reference.
class Process : public QOB::Interface {
public:
    ~Process () noexcept override = default;

    virtual void initialize (const QOB::String<char>& folder) = 0;

    virtual void run () = 0;
};

// The signature of every factory, ZORV::create_<Name>.
using ProcessFactory = QOB::StrongRef<Process> ();

} // namespace ZORV
