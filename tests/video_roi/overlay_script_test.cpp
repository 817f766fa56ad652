// The shipped overlay script on Debian's ffmpeg, on tiny clips made with
// ffmpeg's own test sources: playable H.264 and AAC outputs, renamed into
// place, failures that leave no stale result, the bits and ACLs of its
// outputs, sweeps of other runs that never find its temporary names unheld
// (in bash's POSIX mode too), and its usage errors. The tests that encode
// skip when ffmpeg lacks an encoder they need.

#include "video_roi_run.hpp"

#include "containment/StaleTemporaries.hpp"
#include "support/access_lists.hpp"
#include "support/call_filter.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace video_roi_test {
namespace {

const fs::path SCRIPT = BIN_DIR / "overlay-ffmpeg";

struct ProgramResult {
    int mExitCode = -1;
    std::string mStdout;
    std::string mStderr;
};

// Runs args[0], found on PATH, with its output in files beside folder; the
// calls of refused_calls are refused to it and all it starts.
ProgramResult run_program (const std::vector<std::string>& args, const fs::path& folder,
                           const std::vector<CallRule>& refused_calls = {}) {
    ProgramResult ret;
    const fs::path out_file = folder / ".program-out";
    const fs::path err_file = folder / ".program-err";
    const pid_t child = ::fork ();
    if (child == 0) {
        const int out_descriptor = ::open (out_file.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err_descriptor = ::open (err_file.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null_descriptor = ::open ("/dev/null", O_RDONLY);
        if (out_descriptor < 0 || err_descriptor < 0 || null_descriptor < 0 ||
            (!refused_calls.empty () && !refuse_calls (refused_calls)))
            ::_exit (126);
        ::dup2 (null_descriptor, 0);
        ::dup2 (out_descriptor, 1);
        ::dup2 (err_descriptor, 2);
        std::vector<char*> arguments;
        for (const std::string& i : args)
            arguments.push_back (const_cast<char*> (i.c_str ()));
        arguments.push_back (nullptr);
        ::execvp (arguments[0], arguments.data ());
        ::_exit (127);
    }
    int status = 0;
    if (child < 0 || ::waitpid (child, &status, 0) != child)
        return ret;
    ret.mExitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    ret.mStdout = read_file (out_file);
    ret.mStderr = read_file (err_file);
    fs::remove (out_file);
    fs::remove (err_file);
    return ret;
}

// Why the encoding tests cannot run here: no ffmpeg, or the first encoder
// they need that it lacks; "" when nothing is missing.
std::string missing_encoder (const fs::path& folder) {
    const ProgramResult encoders = run_program ({"ffmpeg", "-hide_banner", "-encoders"}, folder);
    if (encoders.mExitCode != 0)
        return "ffmpeg is not installed";
    for (const std::string i : {"libx264", "aac", "libvpx", "libopus"}) {
        if (encoders.mStdout.find (" " + i + " ") == std::string::npos)
            return "ffmpeg lacks the encoder " + i;
    }
    return "";
}

// Per stream "codec_type:codec_name", then "duration:<seconds>".
std::vector<std::string> probe (const fs::path& file, const fs::path& folder) {
    const ProgramResult probed =
        run_program ({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,codec_name:format=duration", "-of",
                      "default=noprint_wrappers=1:nokey=1", file.string ()},
                     folder);
    EXPECT_EQ (probed.mExitCode, 0) << probed.mStderr;
    return split_lines (probed.mStdout, "\n");
}

// The top-level box types of an MP4 file, in order.
std::vector<std::string> mp4_boxes (const fs::path& file) {
    std::vector<std::string> ret;
    const std::string bytes = read_file (file);
    for (std::size_t at = 0; at + 8 <= bytes.size ();) {
        std::uint64_t box_size = 0;
        for (int i = 0; i < 4; i++)
            box_size = (box_size << 8) | std::uint8_t (bytes[at + i]);
        std::size_t header_size = 8;
        if (box_size == 1 && at + 16 <= bytes.size ()) {
            box_size = 0;
            for (int i = 8; i < 16; i++)
                box_size = (box_size << 8) | std::uint8_t (bytes[at + i]);
            header_size = 16;
        }
        ret.push_back (bytes.substr (at + 4, 4));
        if (box_size < header_size)
            break;
        at += box_size;
    }
    return ret;
}

class OverlayScript : public testing::Test {
protected:
    static void SetUpTestSuite () {
        sFolder = new TemporaryFolder ("zorv-overlay");
        sMissing = missing_encoder (sFolder->path ());
        if (!sMissing.empty ())
            return;
        // 2 s with sound, 1 s without, and a still image to lay on.
        const std::string sound = (sFolder->path () / "sound.webm").string ();
        const std::string silent = (sFolder->path () / "silent.webm").string ();
        const std::string region = (sFolder->path () / "region.jpg").string ();
        for (const std::vector<std::string>& i : std::vector<std::vector<std::string>>{
                 {"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                  "testsrc=size=160x90:rate=15:duration=2", "-f", "lavfi", "-i", "sine=frequency=440:duration=2",
                  "-c:v", "libvpx", "-c:a", "libopus", "-shortest", sound},
                 {"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                  "testsrc2=size=161x91:rate=15:duration=1", "-c:v", "libvpx", silent},
                 {"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=40x30", "-frames:v",
                  "1", region}}) {
            const ProgramResult made = run_program (i, sFolder->path ());
            ASSERT_EQ (made.mExitCode, 0) << made.mStderr;
        }
    }

    static void TearDownTestSuite () {
        delete sFolder;
        sFolder = nullptr;
    }

    void SetUp () override {
        if (!sMissing.empty ())
            GTEST_SKIP () << sMissing;
        fs::create_directories (mOutput.path () / "out");
    }

    static fs::path clip (const std::string& name) { return sFolder->path () / name; }

    fs::path out () const { return mOutput.path () / "out"; }

    // The script on video into out(); programs_first, when given, is put
    // first on PATH, and its bash runs in POSIX mode where posix_mode is set.
    ProgramResult overlay (const fs::path& video, const std::string& name, const fs::path& programs_first = {},
                           const bool& posix_mode = false) const {
        std::vector<std::string> command = {"env"};
        if (!programs_first.empty ())
            command.push_back ("PATH=" + programs_first.string () + ":/usr/bin:/bin");
        if (posix_mode)
            command.push_back ("POSIXLY_CORRECT=1");
        command.insert (command.end (), {SCRIPT.string (), "-s", video.string (), "-p", clip ("region.jpg").string (),
                                         "-o", out ().string (), "-n", name});
        return run_program (command, mOutput.path ());
    }

    static TemporaryFolder* sFolder;
    static std::string sMissing;
    TemporaryFolder mOutput{"zorv-overlay-out"};
};

TemporaryFolder* OverlayScript::sFolder = nullptr;
std::string OverlayScript::sMissing;

TEST_F (OverlayScript, WritesPlayableMp4AndFlvAndNoTemporaries) {
    struct Case {
        std::string mClip;
        std::vector<std::string> mStreams;
        double mDuration;
    };
    for (const Case& i : std::vector<Case>{{"sound.webm", {"h264", "video", "aac", "audio"}, 2.0},
                                           {"silent.webm", {"h264", "video"}, 1.0}}) {
        SCOPED_TRACE (i.mClip);
        // A name that holds ":" and a blank stays one file name.
        const ProgramResult run = overlay (clip (i.mClip), "it's a:clip");
        ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
        EXPECT_EQ (folder_names (out ()), (std::vector<std::string>{"it's a:clip.flv", "it's a:clip.mp4"}));
        for (const std::string& k : {std::string ("it's a:clip.mp4"), std::string ("it's a:clip.flv")}) {
            SCOPED_TRACE (k);
            std::vector<std::string> streams = probe (out () / k, mOutput.path ());
            ASSERT_EQ (streams.size (), i.mStreams.size () + 1);
            EXPECT_NEAR (std::stod (streams.back ()), i.mDuration, 0.5);
            streams.pop_back ();
            EXPECT_EQ (streams, i.mStreams);
            struct stat status {};
            ASSERT_EQ (::stat ((out () / k).c_str (), &status), 0);
            EXPECT_EQ (status.st_mode & 0777, 0644u);
        }
        const std::vector<std::string> boxes = mp4_boxes (out () / "it's a:clip.mp4");
        const auto moov = std::find (boxes.begin (), boxes.end (), "moov");
        EXPECT_LT (moov - boxes.begin (), std::find (boxes.begin (), boxes.end (), "mdat") - boxes.begin ());
        ASSERT_NE (moov, boxes.end ());
        fs::remove_all (out ());
        fs::create_directories (out ());
    }
}

// The new output is renamed into place: a hard link to the old one keeps
// the old bytes.
TEST_F (OverlayScript, LinkToThePreviousOutputKeepsItsBytes) {
    ASSERT_EQ (overlay (clip ("silent.webm"), "clip").mExitCode, 0);
    fs::create_hard_link (out () / "clip.mp4", mOutput.path () / "delivered.mp4");
    const std::string delivered = read_file (mOutput.path () / "delivered.mp4");
    ASSERT_EQ (overlay (clip ("sound.webm"), "clip").mExitCode, 0);
    EXPECT_EQ (read_file (mOutput.path () / "delivered.mp4"), delivered);
    EXPECT_FALSE (same_inode (mOutput.path () / "delivered.mp4", out () / "clip.mp4"));
    EXPECT_NE (read_file (out () / "clip.mp4"), delivered);
}

// After the options pass, a failure removes the old outputs too.
TEST_F (OverlayScript, FailureLeavesNeitherOutputNorTemporary) {
    write_file (mOutput.path () / "not-a-video.webm", "no video here");
    struct Case {
        fs::path mVideo;
        int mExitCode;
    };
    for (const Case& i :
         std::vector<Case>{{mOutput.path () / "not-a-video.webm", 3}, {mOutput.path () / "absent.webm", 2}}) {
        SCOPED_TRACE (i.mVideo);
        write_file (out () / "clip.mp4", "old");
        write_file (out () / "clip.flv", "old");
        EXPECT_EQ (overlay (i.mVideo, "clip").mExitCode, i.mExitCode);
        EXPECT_TRUE (folder_names (out ()).empty ()) << testing::PrintToString (folder_names (out ()));
    }
}

// The first program of that name on the test's own PATH.
fs::path program_on_path (const std::string& name) {
    const char* const path = std::getenv ("PATH");
    for (const std::string& folder : split_lines (path != nullptr ? path : "/usr/bin:/bin", ":")) {
        if (!folder.empty () && ::access ((fs::path (folder) / name).c_str (), X_OK) == 0)
            return fs::path (folder) / name;
    }
    return fs::path ("/usr/bin") / name;
}

// Usage errors need no encoder: they are refused before ffmpeg runs, with
// a usage line, and touch nothing.
TEST (OverlayScriptUsage, UsageErrorsExitTwoAndTouchNothing) {
    const TemporaryFolder root ("zorv-overlay-usage");
    const fs::path out = root.path () / "out";
    write_file (out / "clip.mp4", "old");
    write_file (out / "clip.flv", "old");
    write_file (root.path () / "v.webm", "v");
    write_file (root.path () / "p.jpg", "p");
    const std::string v = (root.path () / "v.webm").string ();
    const std::string p = (root.path () / "p.jpg").string ();
    const std::string o = out.string ();
    for (const std::vector<std::string>& i : std::vector<std::vector<std::string>>{
             {},
             {"-s", v, "-p", p, "-o", o},
             {"-s", v, "-p", p, "-o", o, "-n", "clip", "-x", "1"},
             {"-s", v, "-p", p, "-o", o, "-n"},
             {"-s", v, "-p", p, "-o", o, "-n", ""},
             {"-s", v, "-p", p, "-o", o, "-n", "clip", "operand"},
             {"-s", v, "-p", p, "-o", o, "-n", "sub/clip"},
             {"-s", v, "-p", p, "-o", v, "-n", "clip"},
             {"-s", v, "-p", p, "-o", o + "/absent", "-n", "clip"},
         }) {
        SCOPED_TRACE (testing::PrintToString (i));
        std::vector<std::string> command = {SCRIPT.string ()};
        command.insert (command.end (), i.begin (), i.end ());
        const ProgramResult run = run_program (command, root.path ());
        EXPECT_EQ (run.mExitCode, 2);
        EXPECT_EQ (run.mStderr.rfind ("usage: overlay-ffmpeg ", 0), 0u) << run.mStderr;
        EXPECT_EQ (folder_names (out), (std::vector<std::string>{"clip.flv", "clip.mp4"}));
        EXPECT_EQ (read_file (out / "clip.mp4"), "old");
    }
}

// The script holds each temporary by a lock while ffmpeg writes it, so
// that a later run's sweep leaves it; the names are those the sweep knows.
// An ffmpeg of the test's own, first on PATH, records the file it is handed
// and whether its lock can be taken; no encoder is needed.
TEST (OverlayScriptTemporaries, AreHeldByALockWhileInUse) {
    const TemporaryFolder root ("zorv-overlay-names");
    const fs::path out = root.path () / "out";
    fs::create_directories (out);
    write_file (root.path () / "v.webm", "v");
    write_file (root.path () / "p.jpg", "p");
    const fs::path ffmpeg_log = root.path () / "ffmpeg.log";
    write_file (root.path () / "bin/ffmpeg", "#!/bin/sh\nfor last; do :; done\nfile=${last#file:}\n"
                                             "if flock -n -x \"$file\" true; then state=free; else state=held; fi\n"
                                             "echo \"$state $file\" >> '" +
                                                 ffmpeg_log.string () + "'\n");
    fs::permissions (root.path () / "bin/ffmpeg", fs::perms (0755));
    const ProgramResult run = run_program ({"env", "PATH=" + (root.path () / "bin").string () + ":/usr/bin:/bin",
                                            SCRIPT.string (), "-s", (root.path () / "v.webm").string (), "-p",
                                            (root.path () / "p.jpg").string (), "-o", out.string (), "-n", "clip"},
                                           root.path ());
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    const std::vector<std::string> records = split_lines (read_file (ffmpeg_log), "\n");
    ASSERT_EQ (records.size (), 2u);
    for (std::size_t i = 0; i < 2; i++) {
        SCOPED_TRACE (records[i]);
        const std::size_t blank = records[i].find (' ');
        ASSERT_NE (blank, std::string::npos);
        EXPECT_EQ (records[i].substr (0, blank), "held");
        const fs::path temporary = records[i].substr (blank + 1);
        EXPECT_EQ (temporary.parent_path (), out);
        EXPECT_TRUE (ZORV::is_overlay_temporary (temporary.filename ().string ())) << temporary;
        EXPECT_EQ (temporary.extension (), i == 0 ? ".mp4" : ".flv");
    }
    EXPECT_EQ (folder_names (out), (std::vector<std::string>{"clip.flv", "clip.mp4"}));
}

// A flock that first sweeps $folder as a run does, removing whatever no
// lock holds and listing each name it removed in $swept_log, then runs the
// real one, $real_program. Each call is counted in $calls_log.
const std::string SWEEPING_FLOCK = R"(
for name in "$folder"/.overlay-*; do
    [ -f "$name" ] || continue
    exec 3<"$name"
    if "$real_program" -n -x 3; then
        rm -f -- "$name"
        echo "${name##*/}" >> "$swept_log"
    fi
    exec 3<&-
done
echo call >> "$calls_log"
exec "$real_program" "$@"
)";

// The script takes its own locks while the program that made its
// temporaries still holds them: a sweep of another run that comes right
// before each of its flock calls finds both names held and removes nothing,
// in bash's POSIX mode too, and the run replaces the earlier outputs. A
// sweeping flock and an ffmpeg of the test's own come first on PATH; no
// encoder is needed.
TEST (OverlayScriptTemporaries, ASweepWhileTheScriptTakesItsLocksFindsThemHeld) {
    for (const bool posix_mode : {false, true}) {
        SCOPED_TRACE (posix_mode ? "POSIX mode" : "bash mode");
        const TemporaryFolder root ("zorv-overlay-handover");
        const fs::path out = root.path () / "out";
        const fs::path programs = root.path () / "bin";
        const fs::path swept = root.path () / "swept.log";
        const fs::path calls = root.path () / "calls.log";
        write_file (root.path () / "v.webm", "v");
        write_file (root.path () / "p.jpg", "p");
        write_file (out / "clip.mp4", "earlier");
        write_file (out / "clip.flv", "earlier");
        fs::create_hard_link (out / "clip.mp4", root.path () / "delivered.mp4");
        write_file (programs / "ffmpeg", "#!/bin/sh\nfor last; do :; done\necho new > \"${last#file:}\"\n");
        write_file (programs / "flock", "#!/bin/sh\nreal_program='" + program_on_path ("flock").string () +
                                            "'\nfolder='" + out.string () + "'\nswept_log='" + swept.string () +
                                            "'\ncalls_log='" + calls.string () + "'\n" + SWEEPING_FLOCK);
        for (const std::string program : {"ffmpeg", "flock"})
            fs::permissions (programs / program, fs::perms (0755));
        std::vector<std::string> command = {"env", "PATH=" + programs.string () + ":/usr/bin:/bin"};
        if (posix_mode)
            command.push_back ("POSIXLY_CORRECT=1");
        command.insert (command.end (), {SCRIPT.string (), "-s", (root.path () / "v.webm").string (), "-p",
                                         (root.path () / "p.jpg").string (), "-o", out.string (), "-n", "clip"});
        const ProgramResult run = run_program (command, root.path ());
        ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
        EXPECT_EQ (split_lines (read_file (calls), "\n").size (), 2u);
        EXPECT_EQ (read_file (swept), "");
        EXPECT_EQ (folder_names (out), (std::vector<std::string>{"clip.flv", "clip.mp4"}));
        for (const std::string name : {"clip.mp4", "clip.flv"})
            EXPECT_EQ (read_file (out / name), "new\n") << name;
        EXPECT_EQ (read_file (root.path () / "delivered.mp4"), "earlier");
    }
}

// Three runs sweep the output folder over and over with no pause, each as
// the module does (it removes what no lock holds), while the script runs
// again and again in POSIX mode: no sweep may find one of the script's
// names unheld while it uses it, so every run ends with exit 0 and replaces
// the earlier outputs, which a failed run would have removed. Where the
// system has no unnamed files, the names are made and locked by one small
// program, in two calls, and a name taken there costs only a new one. An
// ffmpeg of the test's own, first on PATH, writes the number of the run
// into its output; no encoder is needed.
TEST (OverlayScriptTemporaries, SweepsWithNoPauseNeverFailTheScript) {
    constexpr int RUNS = 20;
    constexpr int SWEEPERS = 3;
    const struct {
        std::string mName;
        std::vector<CallRule> mRefusedCalls;
    } cases[] = {
        {"unnamed files", {}},
        {"named files from the start", unnamed_files_refused ()},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE (each.mName);
        const TemporaryFolder root ("zorv-overlay-sweeps");
        const fs::path out = root.path () / "out";
        fs::create_directories (out);
        write_file (root.path () / "v.webm", "v");
        write_file (root.path () / "p.jpg", "p");
        write_file (root.path () / "bin/ffmpeg",
                    "#!/bin/sh\nfor last; do :; done\necho \"$RUN\" > \"${last#file:}\"\n");
        fs::permissions (root.path () / "bin/ffmpeg", fs::perms (0755));
        const QOB::PathHandle folder (::open (out.c_str (), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE (folder.is_open ());
        std::vector<pid_t> sweepers;
        for (int i = 0; i < SWEEPERS; i++) {
            const pid_t sweeper = ::fork ();
            if (sweeper == 0) {
                // Stopped once the runs are over; the alarm only ends a
                // test that hangs.
                ::alarm (300);
                // Each as a run of its own makes it, the first time it
                // writes there.
                for (;;)
                    QOB::FolderSweep (ZORV::is_temporary).enter (folder);
            }
            ASSERT_GT (sweeper, 0);
            sweepers.push_back (sweeper);
        }
        int failed_runs = 0;
        for (int run_number = 1; run_number <= RUNS; run_number++) {
            SCOPED_TRACE ("run " + std::to_string (run_number));
            const ProgramResult run = run_program (
                {"env", "PATH=" + (root.path () / "bin").string () + ":/usr/bin:/bin", "POSIXLY_CORRECT=1",
                 "RUN=" + std::to_string (run_number), SCRIPT.string (), "-s", (root.path () / "v.webm").string (),
                 "-p", (root.path () / "p.jpg").string (), "-o", out.string (), "-n", "clip"},
                root.path (), each.mRefusedCalls);
            failed_runs += run.mExitCode != 0;
            EXPECT_EQ (run.mExitCode, 0) << run.mStderr;
            EXPECT_EQ (folder_names (out), (std::vector<std::string>{"clip.flv", "clip.mp4"}));
            for (const std::string name : {"clip.mp4", "clip.flv"})
                EXPECT_EQ (read_file (out / name), std::to_string (run_number) + "\n") << name;
        }
        EXPECT_EQ (failed_runs, 0);
        for (const pid_t sweeper : sweepers) {
            ::kill (sweeper, SIGKILL);
            ::waitpid (sweeper, nullptr, 0);
        }
    }
}

// The process's umask for a scope, which the runs it starts inherit.
class ScopedUmask {
public:
    explicit ScopedUmask (const mode_t& mask) : mEarlier (::umask (mask)) {}
    ScopedUmask (const ScopedUmask&) = delete;
    ScopedUmask& operator= (const ScopedUmask&) = delete;
    ~ScopedUmask () { ::umask (mEarlier); }

private:
    mode_t mEarlier;
};

mode_t permission_bits (const fs::path& file) {
    struct stat status {};
    EXPECT_EQ (::lstat (file.c_str (), &status), 0) << file;
    return status.st_mode & 07777;
}

// An ffmpeg of the test's own that writes its last argument, the output.
void write_fake_ffmpeg (const fs::path& programs) {
    write_file (programs / "ffmpeg", "#!/bin/sh\nfor last; do :; done\necho new > \"${last#file:}\"\n");
    fs::permissions (programs / "ffmpeg", fs::perms (0755));
}

// The script, with an ffmpeg of the test's own first on PATH, run under
// umask into root/out on placeholder inputs, with refused_calls refused
// to it and all it starts.
ProgramResult overlay_under_umask (const fs::path& root, const mode_t& umask,
                                   const std::vector<CallRule>& refused_calls = {}) {
    write_file (root / "v.webm", "v");
    write_file (root / "p.jpg", "p");
    write_fake_ffmpeg (root / "bin");
    std::ostringstream mask;
    mask << std::oct << umask;
    return run_program ({"sh", "-c", "umask " + mask.str () + " && exec \"$@\"", "sh", "env",
                         "PATH=" + (root / "bin").string () + ":/usr/bin:/bin", SCRIPT.string (), "-s",
                         (root / "v.webm").string (), "-p", (root / "p.jpg").string (), "-o", (root / "out").string (),
                         "-n", "clip"},
                        root, refused_calls);
}

// An output gets the read, write and execute bits of the output it
// replaces, never a set-ID or sticky bit; a new one gets what the umask
// leaves a new file; never a fixed 0644. An ffmpeg of the test's own, first
// on PATH, writes the outputs; no encoder is needed.
TEST (OverlayScriptBits, OutputsKeepTheBitsTheyReplaceElseTakeTheUmask) {
    constexpr int NONE = -1;
    const struct {
        mode_t mUmask;
        int mEarlier;
        mode_t mExpected;
    } cases[] = {
        {077, 0600, 0600}, {022, 0640, 0640}, {022, 04755, 0755}, {022, NONE, 0644}, {077, NONE, 0600},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE (testing::Message () << std::oct << "umask " << each.mUmask << ", earlier " << each.mEarlier);
        const TemporaryFolder root ("zorv-overlay-bits");
        const fs::path out = root.path () / "out";
        fs::create_directories (out);
        for (const std::string name : {"clip.mp4", "clip.flv"}) {
            if (each.mEarlier == NONE)
                continue;
            write_file (out / name, "earlier");
            ASSERT_EQ (::chmod ((out / name).c_str (), mode_t (each.mEarlier)), 0);
        }
        const ProgramResult run = overlay_under_umask (root.path (), each.mUmask);
        ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
        for (const std::string name : {"clip.mp4", "clip.flv"}) {
            EXPECT_EQ (read_file (out / name), "new\n") << name;
            EXPECT_EQ (permission_bits (out / name), each.mExpected) << name;
        }
    }
}

using Tag = AclEntry::Tag;

// The user whom the lists below name.
constexpr std::uint32_t NAMED_USER = 4242;

// "user::rw-, user:4242:rw-, group::---, mask::rw-, other::---": the owning
// group kept out and the named user let in, which the bits alone (0660,
// the mask standing as the group's) would turn round.
std::string named_user_acl () {
    return raw_acl (
        {{Tag::OWNER, 6}, {Tag::NAMED_USER, 6, NAMED_USER}, {Tag::OWNING_GROUP, 0}, {Tag::MASK, 6}, {Tag::OTHERS, 0}});
}

// A folder's default ACL that lets a named user run what is made there:
// "user::rwx, user:4242:rwx, group::r-x, mask::rwx, other::r-x".
std::string default_with_named_user () {
    return raw_acl (
        {{Tag::OWNER, 7}, {Tag::NAMED_USER, 7, NAMED_USER}, {Tag::OWNING_GROUP, 5}, {Tag::MASK, 7}, {Tag::OTHERS, 5}});
}

// An output carries the access ACL of the output it replaces, and one that
// replaces no ACL carries none (not one its folder's default gave the
// temporary); where no ACL can be set, its group gets the ACL's own entry
// for the group, not the mask's. An output that replaces nothing gets what
// the system gives a file created with mode 0666 in its folder: here the
// folder's default ACL, in place of the umask.
TEST (OverlayScriptBits, OutputsCarryTheAccessAclTheyReplaceElseWhatANewFileGets) {
    constexpr mode_t NOTHING = 0;
    struct Case {
        const char* mWhat;
        mode_t mUmask;
        std::string mDefaultAcl;
        std::vector<CallRule> mRefusedCalls;
        // The earlier outputs' mode, then their access ACL: one of the bits
        // alone takes away what the folder's default gave them.
        mode_t mEarlierMode;
        std::string mEarlierAcl;
        // Where the outputs are to get what a new file gets, the mode and
        // ACL of a file made there with mode 0666 are expected instead.
        bool mAsNewFile;
        mode_t mMode;
        std::string mAcl;
    };
    const std::string three_entries = raw_acl ({{Tag::OWNER, 6}, {Tag::OWNING_GROUP, 4}, {Tag::OTHERS, 0}});
    const std::vector<Case> cases = {
        {"outputs with an ACL", 022, "", {}, 0660, named_user_acl (), false, 0660, named_user_acl ()},
        {"outputs with an ACL, none settable", 022, "", acl_setting_refused (), 0660, named_user_acl (), false, 0600,
         ""},
        {"outputs without one, in a folder with a default ACL",
         022,
         default_with_named_user (),
         {},
         0640,
         three_entries,
         false,
         0640,
         ""},
        {"nothing, in a folder with a default ACL", 077, default_with_named_user (), {}, NOTHING, "", true, 0, ""},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE (each.mWhat);
        const TemporaryFolder root ("zorv-overlay-acl");
        const fs::path out = root.path () / "out";
        fs::create_directories (out);
        if (!each.mDefaultAcl.empty ()) {
            ASSERT_TRUE (write_acl (out, DEFAULT_ACL, each.mDefaultAcl)) << std::strerror (errno);
        }
        for (const std::string name : {"clip.mp4", "clip.flv"}) {
            if (each.mEarlierMode == NOTHING)
                continue;
            write_file (out / name, "earlier");
            ASSERT_EQ (::chmod ((out / name).c_str (), each.mEarlierMode), 0);
            ASSERT_TRUE (write_acl (out / name, ACCESS_ACL, each.mEarlierAcl)) << std::strerror (errno);
        }
        const ProgramResult run = overlay_under_umask (root.path (), each.mUmask, each.mRefusedCalls);
        ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
        mode_t mode = each.mMode;
        std::string acl = each.mAcl;
        if (each.mAsNewFile) {
            const fs::path reference = out / "reference";
            std::ostringstream mask;
            mask << std::oct << each.mUmask;
            const ProgramResult made = run_program (
                {"sh", "-c", "umask " + mask.str () + " && : > \"$1\"", "sh", reference.string ()}, root.path ());
            ASSERT_EQ (made.mExitCode, 0) << made.mStderr;
            mode = permission_bits (reference);
            acl = read_acl (reference);
        }
        for (const std::string name : {"clip.mp4", "clip.flv"}) {
            SCOPED_TRACE (name);
            EXPECT_EQ (read_file (out / name), "new\n");
            EXPECT_EQ (permission_bits (out / name), mode);
            EXPECT_EQ (read_acl (out / name), acl);
        }
    }
}

// Where the rights cannot be given (the file system fails the ACL), the
// run fails with exit 3 as any failure after ffmpeg does, and leaves
// neither the old outputs nor a temporary.
TEST (OverlayScriptBits, RightsThatCannotBeGivenFailTheRunAndRemoveTheOldOutputs) {
    const TemporaryFolder root ("zorv-overlay-acl-failed");
    const fs::path out = root.path () / "out";
    for (const std::string name : {"clip.mp4", "clip.flv"})
        write_file (out / name, "earlier");
    const ProgramResult run = overlay_under_umask (root.path (), 022, {{SYS_fsetxattr, -1, -1, EIO}});
    EXPECT_EQ (run.mExitCode, 3) << run.mStderr;
    EXPECT_TRUE (folder_names (out).empty ()) << testing::PrintToString (folder_names (out));
}

// Through the step under umask 077, over earlier outputs of mode 0600 that
// were filed: the new outputs and their filed links are 0600 too, and no
// other user reads them.
TEST (OverlayScriptBits, StepOutputsUnderAStrictUmaskStayPrivate) {
    const ProjectFolder project;
    project.prepare ("tour_clip");
    project.write ("extras/tour_clip.webm", "video");
    for (const std::string name : {"tour_clip.mp4", "tour_clip.flv"}) {
        project.write ("caches/videos/" + name, "earlier");
        ASSERT_EQ (::chmod ((project.project () / "caches/videos" / name).c_str (), 0600), 0);
        fs::create_directories (project.project () / "results/videos");
        fs::create_hard_link (project.project () / "caches/videos" / name,
                              project.project () / "results/videos" / name);
    }
    const fs::path programs = project.root () / "bin";
    write_fake_ffmpeg (programs);
    const ScopedUmask strict (077);
    const RunResult run = project.run ("both", "0", programs.string () + ":" + BIN_DIR.string () + ":/usr/bin:/bin");
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    for (const std::string folder : {"caches/videos/", "results/videos/"}) {
        for (const std::string name : {"tour_clip.mp4", "tour_clip.flv"}) {
            SCOPED_TRACE (folder + name);
            EXPECT_EQ (project.read (folder + name), "new\n");
            EXPECT_EQ (permission_bits (project.project () / folder / name), 0600u);
        }
    }
}

// The step with the shipped script first on PATH, as the sample runs it.
TEST_F (OverlayScript, StepMakesPlayableVideos) {
    const ProjectFolder folder;
    folder.prepare ();
    fs::copy_file (clip ("sound.webm"), folder.project () / "extras/clip.webm");
    RunOptions options;
    options.mCurrent = folder.current ();
    options.mEnvironment = {{"PATH", BIN_DIR.string () + ":/usr/bin:/bin"}};
    const RunResult run = run_step ("VideoROIProcess", folder.project (), options);
    ASSERT_EQ (run.mExitCode, 0) << run.mStderr;
    EXPECT_TRUE (run.logged ({"DEBUG", "return value = 0"}));
    std::vector<std::string> streams = probe (folder.project () / "results/videos/clip.mp4", folder.root ());
    ASSERT_EQ (streams.size (), 5u);
    EXPECT_NEAR (std::stod (streams.back ()), 2.0, 0.5);
    streams.pop_back ();
    EXPECT_EQ (streams, (std::vector<std::string>{"h264", "video", "aac", "audio"}));
}

} // namespace
} // namespace video_roi_test
