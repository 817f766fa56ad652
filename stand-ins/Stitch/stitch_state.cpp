/*
 * Supplies the steps that the stitcher entries share: numbering, building a log line, acting on
 * the control settings and writing outputs. TROV_ExecuteVideoStitchHandle logs its call first,
 * then runs execute_prologue, which may throw, and only then calls write_output for each output,
 * so a call made to fail leaves its log line but no outputs.
 */
#include "stitch_standin.hpp"

#include <chrono>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <thread>

namespace stitch_standin {

namespace {

std::atomic<int> gNextNumber{1};

} // namespace

int next_number () {
    return gNextNumber++;
}

LogLine::LogLine (const char* entry, const int& number)
    : mLine (std::string (entry) + "\t#" + std::to_string (number)) {}

LogLine& LogLine::arg (const std::string& text) {
    mLine += "\t" + text;
    return *this;
}

void LogLine::log () {
    standin::append_log (LOG_FILE, mLine + "\t" + standin::calling_thread ());
}

std::string file_name (const char* path) {
    const std::string text = standin::text_or_null (path);
    // Either separator ends a folder, so "a\b/c.mp4" gives "c.mp4"; a null path gives "(null)".
    const std::size_t slash = text.find_last_of ("/\\");
    return slash == std::string::npos ? text : text.substr (slash + 1);
}

void execute_prologue (const Control& control, const ExecuteCount& executes,
                       std::initializer_list<const char*> outputs) {
    const std::int64_t sleep_ms = standin::control_number (control, "exec_sleep_ms");
    if (sleep_ms > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (sleep_ms));
    // The caller's InFlight object already counts this call, so exec_rendezvous=2 waits for one
    // other.
    standin::wait_until_in_flight (executes.mInFlight, standin::control_number (control, "exec_rendezvous"));
    const std::string failing_name = standin::control_text (control, "throw_on");
    // Without this return, an output path ending in a separator would have an empty name and
    // match.
    if (failing_name.empty ())
        return;
    for (const char* i : outputs) {
        if (file_name (i) == failing_name)
            throw std::runtime_error ("stitch stand-in: failing on " + failing_name + " as asked");
    }
}

void write_output (const Control& control, const char* output, const char* entry) {
    if (output == nullptr || standin::control_text (control, "write_outputs") == "0" ||
        standin::control_text (control, "fail_write") == file_name (output))
        return;
    std::ofstream file (output, std::ios::binary | std::ios::trunc);
    file << "written by the stitching stand-in's " << entry << "\n";
    // A failed open ends up here too: it is logged, not thrown.
    if (!file)
        standin::append_log (LOG_FILE, std::string ("unwritten\t") + output);
}

void report_code (const char* entry, const int& number, const int32_t& code, const ExecuteCount& executes) {
    std::cout << "stitch stand-in: " << entry << " gives " << code << std::endl;
    LogLine (entry, number).arg (code).arg ("peak=" + std::to_string (executes.mPeak.load ())).log ();
}

} // namespace stitch_standin
