#pragma once

// Coordinates read from the mesh step's inputs place points and panoramas
// in space, where distances are measured: one that is infinite or not a
// number is refused, naming the file, the member and the record.

#include "qob_string.hpp"

#include <cmath>

namespace ZORV::mesh {

// ERROR "refused value : <member> = <value> in <file> : <record> <index> is
// not finite".
void report_not_finite (const QOB::String<char>& file, const QOB::Plain<char>& member, const double& value,
                        const QOB::Plain<char>& record, const QOB::int64& index);

// Fails "finite_value" unless value is finite, after the line above. Kept
// inline: every coordinate of a point cloud passes here.
inline void check_finite (const QOB::String<char>& file, const QOB::Plain<char>& member, const double& value,
                          const QOB::Plain<char>& record, const QOB::int64& index) {
    const bool finite_value = std::isfinite (value);
    if (!finite_value) [[unlikely]]
        report_not_finite (file, member, value, record, index);
    dynamic_assert (finite_value);
}

} // namespace ZORV::mesh
