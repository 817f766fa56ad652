#pragma once

// The entry point of the reconstruction library, as the module calls it and
// the stand-in defines it. argv holds argc zero-terminated texts: an empty
// text, the run type and the working folder without its trailing separator.
// The result 0 means success.

extern "C" int run_volmo_main (int argc, char** argv);
