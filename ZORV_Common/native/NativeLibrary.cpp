#include "native/NativeLibrary.hpp"

#include "ConsistencyProc.hpp"

#include "qob_filesystem.hpp"

namespace ZORV {

void open_native_library (DLL& library, const QOB::Plain<char>& name) {
    const QOB::String<char> r1x = QOB::FileSystemProc::current_directory ();
    const QOB::String<char> r2x = QOB::String<char> (name);
    // Sized from the folder's own length, however long it is.
    library.open (choose_platform_path (r1x + r2x + QOB::Plain<char> (".dll"),
                                        r1x + QOB::Plain<char> ("lib") + r2x + QOB::Plain<char> (".so")));
}

} // namespace ZORV
