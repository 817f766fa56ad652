// The stitching library's two video transfer entries. Each call appends one
// line to "stitch-standin.log" in the current directory: the entry, every
// text, the four ints, both floats before and after, the calling thread and
// the transfer calls in flight when it came in. It writes each of its three
// outputs holding that line, adds 0.25 to the HDR value, leaves the field
// of view, and returns transfer_code. Keys of "stitch-standin.conf":
//   write_outputs=0        writes no output
//   fail_write=<file>      leaves the output of that file name unwritten
//   exec_sleep_ms=<n>      sleeps inside the call
//   exec_rendezvous=<n>    then waits until n transfer calls are in flight
//                          (10 s at most), so that calls surely overlap
//   hold_until=<file>      then writes <file>.held and waits until <file>
//                          exists (30 s at most), so that a test can change
//                          the project while the call is held
//   throw_on=<file>        the call whose out_mp4 has that file name throws
//   transfer_code=<n>      the result, 0 by default

#include "stitch_abi.h"

#include "standin_support.hpp"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr char CONTROL_FILE[] = "stitch-standin.conf";
constexpr char LOG_FILE[] = "stitch-standin.log";

std::atomic<int>& transfers_in_flight () {
    static std::atomic<int> ret (0);
    return ret;
}

std::string file_name_of (const std::string& path) {
    const std::size_t slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

// Tells that the call is held, then waits for release to appear.
void hold_until (const std::string& release) {
    if (release.empty ())
        return;
    std::ofstream (release + ".held").close ();
    const auto deadline = std::chrono::steady_clock::now () + std::chrono::seconds (30);
    while (!std::ifstream (release).is_open () && std::chrono::steady_clock::now () < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
}

int32_t video_transfer (const char* entry, const std::vector<std::pair<const char*, const char*>>& sources,
                        const char* out_mp4, const char* out_flv, const char* out_ios_mp4, const int32_t& x,
                        const int32_t& y, const int32_t& width, const int32_t& height, float* hdr_value, float* fov) {
    const standin::InFlight in_flight (transfers_in_flight ());
    const std::map<std::string, std::string> controls = standin::read_control (CONTROL_FILE);
    const std::int64_t sleep_ms = standin::control_number (controls, "exec_sleep_ms");
    if (sleep_ms > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (sleep_ms));
    standin::wait_until_in_flight (transfers_in_flight (), standin::control_number (controls, "exec_rendezvous"));
    hold_until (standin::control_text (controls, "hold_until"));
    const bool throws = file_name_of (standin::text_or_null (out_mp4)) == standin::control_text (controls, "throw_on");
    const float hdr_before = *hdr_value;
    const float fov_before = *fov;
    if (!throws)
        *hdr_value = hdr_before + 0.25f;
    std::string line = entry;
    for (const auto& [key, text] : sources)
        line += std::string ("\t") + key + "=" + standin::text_or_null (text);
    line += "\tout_mp4=" + standin::text_or_null (out_mp4) + "\tout_flv=" + standin::text_or_null (out_flv) +
            "\tout_ios_mp4=" + standin::text_or_null (out_ios_mp4);
    line += "\tx=" + std::to_string (x) + "\ty=" + std::to_string (y) + "\twidth=" + std::to_string (width) +
            "\theight=" + std::to_string (height);
    line += "\thdr_value=" + standin::float_text (hdr_before) + "->" + standin::float_text (*hdr_value) +
            "\tfov=" + standin::float_text (fov_before) + "->" + standin::float_text (*fov);
    line += std::string ("\tthread=") + standin::calling_thread () + ":" + std::to_string (::syscall (SYS_gettid)) +
            "\tin_flight=" + std::to_string (in_flight.at_entry ());
    standin::append_log (LOG_FILE, line);
    if (throws)
        throw std::runtime_error ("stand-in transfer fails as asked");
    const std::string unwritten_name = standin::control_text (controls, "fail_write");
    if (standin::control_text (controls, "write_outputs", "1") != "0") {
        for (const char* i : {out_mp4, out_flv, out_ios_mp4}) {
            if (i == nullptr || file_name_of (i) == unwritten_name)
                continue;
            std::ofstream output (i, std::ios::binary | std::ios::trunc);
            output << line << '\n';
        }
    }
    return int32_t (standin::control_number (controls, "transfer_code"));
}

} // namespace

extern "C" {

#ifndef STANDIN_WITHOUT_TROV_VideoTransfer
int32_t TROV_VideoTransfer (const char* src3, const char* src1, const char* src2, const char* out_mp4,
                            const char* out_flv, const char* out_ios_mp4, int32_t x, int32_t y, int32_t width,
                            int32_t height, float* hdr_value, float* fov) {
    return video_transfer ("TROV_VideoTransfer", {{"src3", src3}, {"src1", src1}, {"src2", src2}}, out_mp4, out_flv,
                           out_ios_mp4, x, y, width, height, hdr_value, fov);
}
#endif

#ifndef STANDIN_WITHOUT_TROV_VideoTransferHDR
int32_t TROV_VideoTransferHDR (const char* src3, const char* src4, const char* src1, const char* src2,
                               const char* out_mp4, const char* out_flv, const char* out_ios_mp4, int32_t x, int32_t y,
                               int32_t width, int32_t height, float* hdr_value, float* fov) {
    return video_transfer ("TROV_VideoTransferHDR", {{"src3", src3}, {"src4", src4}, {"src1", src1}, {"src2", src2}},
                           out_mp4, out_flv, out_ios_mp4, x, y, width, height, hdr_value, fov);
}
#endif
}
