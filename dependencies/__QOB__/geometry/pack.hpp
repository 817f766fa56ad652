#pragma once

// PACK<T1, T2, ...>: a plain record of values with the fields mP1, mP2, ...,
// copied by value; a nearest-neighbour hit is a PACK<int64, double>.

#include "qob_basic.hpp"

namespace QOB {

template <class... ARGS>
struct PACK;

template <class T1>
struct PACK<T1> {
    T1 mP1;
};

template <class T1, class T2>
struct PACK<T1, T2> {
    T1 mP1;
    T2 mP2;
};

template <class T1, class T2, class T3>
struct PACK<T1, T2, T3> {
    T1 mP1;
    T2 mP2;
    T3 mP3;
};

template <class T1, class T2, class T3, class T4>
struct PACK<T1, T2, T3, T4> {
    T1 mP1;
    T2 mP2;
    T3 mP3;
    T4 mP4;
};

} // namespace QOB
