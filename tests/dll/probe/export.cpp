// A library with one entry point, for the loader's tests.

extern "C" __attribute__ ((visibility ("default"))) int dll_probe_answer () {
    return 42;
}
