#pragma once

// What every stand-in library shares: its control file, read anew at every
// call from the current directory ("key=value" lines); its call log there,
// one whole line per call under one lock; the calling thread; a count of the
// calls in flight; and number texts that read back exactly.

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace standin {

// The control file's keys and values; none when the file is absent. Blank
// lines and lines without "=" are skipped; a later key wins.
inline std::map<std::string, std::string> read_control (const char* file) {
    std::map<std::string, std::string> ret;
    std::ifstream stream (file);
    std::string line;
    while (std::getline (stream, line)) {
        if (!line.empty () && line.back () == '\r')
            line.pop_back ();
        const std::size_t equals = line.find ('=');
        if (equals != std::string::npos)
            ret[line.substr (0, equals)] = line.substr (equals + 1);
    }
    return ret;
}

inline std::string control_text (const std::map<std::string, std::string>& control, const std::string& key,
                                 const std::string& def = "") {
    const auto found = control.find (key);
    return found == control.end () ? def : found->second;
}

// The key's integer; def when it is absent or no integer.
inline std::int64_t control_number (const std::map<std::string, std::string>& control, const std::string& key,
                                    const std::int64_t& def = 0) {
    const std::string text = control_text (control, key);
    std::int64_t ret = def;
    const auto parsed = std::from_chars (text.data (), text.data () + text.size (), ret);
    return parsed.ec == std::errc () && parsed.ptr == text.data () + text.size () ? ret : def;
}

inline std::mutex& log_mutex () {
    static std::mutex ret;
    return ret;
}

// Appends line and a line end to the log file in the current directory.
inline void append_log (const char* file, const std::string& line) {
    const std::lock_guard<std::mutex> guard (log_mutex ());
    std::ofstream log (file, std::ios::app | std::ios::binary);
    log << line << '\n';
}

// "main" on the process's first thread, "worker" on any other.
inline const char* calling_thread () {
    return ::syscall (SYS_gettid) == ::getpid () ? "main" : "worker";
}

// Shortest text that reads back as the same float.
inline std::string float_text (const float& value) {
    char buffer[64];
    const auto written = std::to_chars (buffer, buffer + sizeof (buffer), value);
    return std::string (buffer, written.ptr);
}

inline std::string text_or_null (const char* text) {
    return text == nullptr ? "(null)" : text;
}

// Waits until count calls are in flight on counter, or until timeout_ms has
// passed, so that a test sees calls overlap however busy the machine is. A
// count of 0 or below does not wait.
inline void wait_until_in_flight (const std::atomic<int>& counter, const std::int64_t& count,
                                  const std::int64_t& timeout_ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now () + std::chrono::milliseconds (timeout_ms);
    while (counter.load () < count && std::chrono::steady_clock::now () < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

// Counts the calls in flight while an object lives, and keeps the peak.
class InFlight {
public:
    explicit InFlight (std::atomic<int>& counter, std::atomic<int>* peak = nullptr)
        : mCounter (counter), mAtEntry (++counter) {
        if (peak != nullptr) {
            int seen = peak->load ();
            while (seen < mAtEntry && !peak->compare_exchange_weak (seen, mAtEntry)) {
            }
        }
    }

    ~InFlight () { --mCounter; }

    InFlight (const InFlight&) = delete;
    InFlight& operator= (const InFlight&) = delete;

    // The calls in flight when this one came in, itself included.
    int at_entry () const { return mAtEntry; }

private:
    std::atomic<int>& mCounter;
    int mAtEntry;
};

} // namespace standin
