// Modules that make the registry at the same time: the slot decides, and all
// of them adopt the one record it holds.

#include "singleton_support.hpp"

#include <atomic>
#include <thread>
#include <vector>

using singleton_test::Module;
using singleton_test::Report;

TEST (SingletonRace, ModulesStartingTogetherAdoptOneRecord) {
    // The slot is filled once per process, so each try at the race needs a new child; ten tries
    // give different timings a chance.
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ (singleton_test::in_fresh_process ([] () {
                       Report ret;
                       const Module module_a (SINGLETON_MODULE_A);
                       const Module module_b (SINGLETON_MODULE_B);
                       std::atomic<int> started{0};
                       // Each thread writes its own element, so the array needs no lock; it is
                       // read after the joins.
                       void* consoles[4] = {};
                       std::vector<std::thread> threads;
                       for (int j = 0; j < 4; j++)
                           threads.emplace_back ([&, j] () {
                               started++;
                               // Waiting until all four threads have arrived makes their first
                               // uses overlap; otherwise an early thread could finish before the
                               // next one starts.
                               while (started.load () < 4)
                                   std::this_thread::yield ();
                               // Threads 0 and 1 enter through the modules, 2 and 3 both through
                               // the host, so the race runs between copies of the library and also
                               // inside one.
                               if (j == 0)
                                   consoles[j] = module_a.console ();
                               else if (j == 1)
                                   consoles[j] = module_b.console ();
                               else
                                   consoles[j] = &QOB::Singleton<QOB::ConsoleService>::instance ();
                           });
                       for (auto& j : threads)
                           j.join ();
                       for (int j = 1; j < 4; j++)
                           ret.expect (consoles[j] == consoles[0], "another console");
                       ret.expect (module_a.engine () == module_b.engine (), "another registry");
                       return ret.text ();
                   }),
                   "");
    }
}
