// A library that exports nothing: its one function is hidden.

extern "C" __attribute__ ((visibility ("hidden"))) int dll_probe_answer () {
    return 7;
}
