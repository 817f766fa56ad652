#include "native/NativeLibrary.hpp"

#include "ConsistencyProc.hpp"

#include "qob_filesystem.hpp"

namespace ZORV {

void open_native_library (DLL& library, const QOB::Plain<char>& name) {
    const QOB::String<char> folder = QOB::FileSystemProc::current_directory ();
    const QOB::String<char> base_name = QOB::String<char> (name);
    // Sized from the folder's own length, however long it is.
    library.open (choose_platform_path (folder + base_name + QOB::Plain<char> (".dll"),
                                        folder + QOB::Plain<char> ("lib") + base_name + QOB::Plain<char> (".so")));
}

} // namespace ZORV
