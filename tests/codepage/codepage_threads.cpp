/*
 * Eight threads run the code page conversions under a forced zh_CN.GBK locale, released together
 * so that the first conversions happen concurrently. Each thread repeats four conversions 50 times
 * and counts wrong results in a shared atomic, which the main thread checks once all threads are
 * joined.
 */
#include "codepage_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace QOB;
using codepage_test::ForcedLocale;
using codepage_test::local;
using codepage_test::units_of;
using codepage_test::wide;
using Units = std::vector<unsigned>;

TEST (CodePageThreads, FirstUseOnManyThreadsBuildsEachTableOnce) {
    setenv ("LC_ALL", "C", 1);
    const ForcedLocale forced ("zh_CN.GBK");
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back ([&] () {
            ready++;
            // Spinning until all eight have reported in keeps an early thread from finishing the
            // first conversions alone, which would leave nothing to race for.
            while (ready.load () < kThreads)
                std::this_thread::yield ();
            for (int i = 0; i < 50; i++) {
                if (units_of (StringProc::cvt_as_ws (local ("\xB0\xA1\xA8\xA1"))) != Units{0x554A, 0x0101})
                    wrong++;
                if (units_of (StringProc::cvt_ws_as (wide (u"\u554A\u0100"))) != Units{0xB0, 0xA1, 0xA8, 0xA1})
                    wrong++;
                if (units_of (LocaleStaticProc::static_locale_cvt_lastows (local ("ok"))) != Units{'o', 'k'})
                    wrong++;
                if (units_of (StringProc::cvt_u16s_u8s (wide (u"\u4E2D"))) != Units{0xE4, 0xB8, 0xAD})
                    wrong++;
            }
        });
    }
    for (auto& t : threads)
        t.join ();
    EXPECT_EQ (wrong.load (), 0);
}
