// bench-links: ZORV_Common
// Reading a "project.json" with many root members beside the step's own
// (12,000 and 100,000, about 0.15 and 1.5 MB): the parse and the carry-over
// of the members that the rewrite does not write itself. The time should grow
// with N log N, not with the square of the member count.

#include "qob_filesystem.hpp"
#include "project/ProjectJson.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

std::string project_text (const int64_t& members) {
    std::string ret = "{\"protocol\":\"p\",\"uuid\":\"u\",\"state\":{\"expect_time\":1}";
    for (int64_t i = 0; i < members; i++)
        ret += ",\"member" + std::to_string (i) + "\":" + std::to_string (i);
    ret += "}";
    return ret;
}

void BM_ReadProjectJson (benchmark::State& state) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path () / ("zorv-bench-project-" + std::to_string (::getpid ()) + ".json");
    {
        std::ofstream out (file, std::ios::binary | std::ios::trunc);
        out << project_text (state.range (0));
    }
    const QOB::String<char> file_name = QOB::String<char> (file.string ().c_str ());
    for (auto _ : state) {
        ZORV::ProjectRecord record = ZORV::read_project_json (
            ZORV::ProjectFolder (QOB::FileSystemProc::parent_path (file_name)), file_name, 0.5);
        benchmark::DoNotOptimize (record.mOtherMembers.data ());
    }
    state.SetBytesProcessed (int64_t (state.iterations ()) * int64_t (std::filesystem::file_size (file)));
    std::filesystem::remove (file);
}
BENCHMARK (BM_ReadProjectJson)->Arg (12000)->Arg (100000)->Unit (benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN ();
