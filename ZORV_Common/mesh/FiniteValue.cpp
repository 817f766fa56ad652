#include "mesh/FiniteValue.hpp"

#include "ConsistencyProc.hpp"

namespace ZORV::mesh {

void report_not_finite (const QOB::String<char>& file, const QOB::Plain<char>& member, const double& value,
                        const QOB::Plain<char>& record, const QOB::int64& index) {
    // "nan", "+inf" or "-inf", as the text writer spells them.
    const QOB::String<char> spelled =
        QOB::String<char>::make_by_writer ([&value] (QOB::TextWriter<char>& writer) { writer.write (value); });
    ConsistencyProc::report_refused_value (file, member, spelled, record, " ", index, " is not finite");
}

} // namespace ZORV::mesh
