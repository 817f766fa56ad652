#include "native/DataConverterScript.hpp"

#include "ConsistencyProc.hpp"

#include "qob_debugger.hpp"
#include "qob_filesystem.hpp"
#include "qob_runtime.hpp"

namespace ZORV {

void run_image_inpainting (const QOB::String<char>& working_path) {
    const QOB::String<char> r1x =
        choose_platform_path (QOB::module_file_name () + QOB::Plain<char> ("DataConverter.bat"),
                              QOB::module_file_name () + QOB::Plain<char> ("DataConverter.sh"));
    QOB::Array<QOB::String<char>> rax (4);
    rax[0] = QOB::String<char> (QOB::Plain<char> ("bash"));
    rax[1] = r1x;
    rax[2] = QOB::String<char> (QOB::Plain<char> ("IMAGE"));
    rax[3] = working_path;
    QOB::console_blank_print ();
    const QOB::int64 r2x = QOB::GlobalRuntime::system_exec (rax);
    QOB::console_blank_print ();
    QOB::console_debug ("return value = ", r2x);
}

} // namespace ZORV
