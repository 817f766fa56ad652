#pragma once

// The image conversion script, in its IMAGE mode on a working folder: the
// last image pass of both stitching steps. It is looked up beside the
// executable and run with an argument vector, so the working path reaches it
// as one argument whatever characters it holds. Its exit code is only
// printed.

#include "qob_string.hpp"

namespace ZORV {

// Runs the script, framed by empty lines, and prints "return value = " with
// its exit code. A script that cannot be started at all fails.
void run_image_inpainting (const QOB::String<char>& working_path);

} // namespace ZORV
