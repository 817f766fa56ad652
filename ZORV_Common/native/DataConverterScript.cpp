/*
 * Builds a four-part command from the platform's script path and the working path, runs it and
 * prints the exit code it gets back.
 */
#include "native/DataConverterScript.hpp"

#include "ConsistencyProc.hpp"

#include "qob_debugger.hpp"
#include "qob_filesystem.hpp"
#include "qob_runtime.hpp"

namespace ZORV {

void run_image_inpainting (const QOB::String<char>& working_path) {
    const QOB::String<char> script =
        choose_platform_path (QOB::module_file_name () + QOB::Plain<char> ("DataConverter.bat"),
                              QOB::module_file_name () + QOB::Plain<char> ("DataConverter.sh"));
    // bash is the program and the script its argument, so the script file needs no execute
    // permission; a further argument needs a larger array.
    QOB::Array<QOB::String<char>> command (4);
    command[0] = QOB::String<char> (QOB::Plain<char> ("bash"));
    command[1] = script;
    command[2] = QOB::String<char> (QOB::Plain<char> ("IMAGE"));
    command[3] = working_path;
    QOB::console_blank_print ();
    const QOB::int64 exit_code = QOB::GlobalRuntime::system_exec (command);
    QOB::console_blank_print ();
    QOB::console_debug ("return value = ", exit_code);
}

} // namespace ZORV
