// Modules that make the registry at the same time: the slot decides, and all
// of them adopt the one record it holds.

#include "singleton_support.hpp"

#include <atomic>
#include <thread>
#include <vector>

using singleton_test::Module;
using singleton_test::Report;

TEST (SingletonRace, ModulesStartingTogetherAdoptOneRecord) {
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ (singleton_test::in_fresh_process ([] () {
                       Report ret;
                       const Module r1x (SINGLETON_MODULE_A);
                       const Module r2x (SINGLETON_MODULE_B);
                       std::atomic<int> r3x{0};
                       void* rax[4] = {};
                       std::vector<std::thread> r4x;
                       for (int j = 0; j < 4; j++)
                           r4x.emplace_back ([&, j] () {
                               r3x++;
                               while (r3x.load () < 4)
                                   std::this_thread::yield ();
                               if (j == 0)
                                   rax[j] = r1x.console ();
                               else if (j == 1)
                                   rax[j] = r2x.console ();
                               else
                                   rax[j] = &QOB::Singleton<QOB::ConsoleService>::instance ();
                           });
                       for (auto& j : r4x)
                           j.join ();
                       for (int j = 1; j < 4; j++)
                           ret.expect (rax[j] == rax[0], "another console");
                       ret.expect (r1x.engine () == r2x.engine (), "another registry");
                       return ret.text ();
                   }),
                   "");
    }
}
