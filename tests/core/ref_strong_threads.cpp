#include "ref_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using QOB::int64;
using QOB::StrongRef;
using QOB::WeakRef;

namespace {

constexpr int kReaders = 8;

// A value whose fields a reader can check: a destroyed or torn value fails.
struct Payload {
    explicit Payload (const int64& serial) : mSerial (serial), mCheck (~serial) { live ()++; }
    ~Payload () {
        mCheck = 0;
        live ()--;
    }
    bool intact () const { return mCheck == ~mSerial; }

    static std::atomic<int>& live () {
        static std::atomic<int> ret{0};
        return ret;
    }

    int64 mSerial;
    int64 mCheck;
};

struct Counts {
    std::atomic<int64> mAlive{0};
    std::atomic<int64> mEmpty{0};
    std::atomic<int64> mTorn{0};
};

} // namespace

// Readers copy one handle in every way a handle can be copied while one
// thread keeps replacing it and dropping it. Every copy either holds an intact
// value or nothing, and every value is destroyed once its last copy is gone.
// The writer starts once every reader has made its first copy and runs a fixed
// number of rounds; the readers copy until it is done, so the two overlap
// however the threads are scheduled.
TEST (RefStrongThreads, HandleCopiedWhileAnotherThreadReplacesAndDropsIt) {
    constexpr int kRounds = 3000;
    StrongRef<Payload> slot = StrongRef<Payload>::make (int64 (0));
    Counts counts;
    std::atomic<int64> copies{0};
    std::atomic<int> started{0};
    std::atomic<bool> written{false};

    std::vector<std::thread> readers;
    for (int id = 0; id < kReaders; id++) {
        readers.emplace_back ([&, id] () {
            for (int i = 0; !written.load (); i++) {
                StrongRef<Payload> copy;
                switch ((i + id) % 4) {
                case 0:
                    copy = slot.share ();
                    break;
                case 1:
                    copy = StrongRef<Payload> (slot);
                    break;
                case 2:
                    copy = StrongRef<Payload> (WeakRef (slot));
                    break;
                default:
                    copy = slot.rebind<Payload> ();
                    break;
                }
                if (!copy.exist ())
                    counts.mEmpty++;
                else if (copy.to ().intact ())
                    counts.mAlive++;
                else
                    counts.mTorn++;
                copies++;
                if (i == 0)
                    started++;
                // A writer waits for a moment when no reader is copying:
                // readers that never pause could hold it off for long.
                std::this_thread::yield ();
            }
        });
    }
    std::thread writer ([&] () {
        while (started.load () < kReaders)
            std::this_thread::yield ();
        for (int round = 1; round <= kRounds; round++) {
            if (round % 3 == 0)
                slot = StrongRef<Payload> ();
            else
                slot = StrongRef<Payload>::make (int64 (round));
        }
        written = true;
    });
    writer.join ();
    for (std::thread& reader : readers)
        reader.join ();

    EXPECT_EQ (counts.mTorn, 0);
    EXPECT_EQ (counts.mAlive + counts.mEmpty, copies.load ());
    slot = StrongRef<Payload> ();
    EXPECT_EQ (Payload::live (), 0);
}

// A weak reference turned strong at the moment the last strong one is dropped
// on another thread either keeps the value alive or finds it gone; the value
// is never brought back nor destroyed twice.
TEST (RefStrongThreads, WeakTurnedStrongWhileTheLastStrongIsDropped) {
    constexpr int kTrials = 1000;
    int64 kept = 0;
    for (int trial = 0; trial < kTrials; trial++) {
        StrongRef<Payload> strong = StrongRef<Payload>::make (int64 (trial));
        const WeakRef weak (strong);
        std::atomic<int> ready{0};
        bool alive = false;
        bool intact = true;
        std::thread dropper ([&] () {
            ready++;
            while (ready.load () < 2) {
            }
            strong = StrongRef<Payload> ();
        });
        std::thread taker ([&] () {
            ready++;
            while (ready.load () < 2) {
            }
            const StrongRef<Payload> late (weak);
            alive = late.exist ();
            if (alive)
                intact = late.to ().intact () && late.to ().mSerial == trial;
        });
        dropper.join ();
        taker.join ();
        kept += alive ? 1 : 0;
        ASSERT_TRUE (intact);
        ASSERT_EQ (Payload::live (), 0);
        ASSERT_FALSE (StrongRef<Payload> (weak).exist ());
    }
    RecordProperty ("kept_alive", int (kept));
}

TEST (RefStrongThreads, ReaderCounterReturnsToZero) {
    const WeakRef::Private::MutexCounter counter;
    std::vector<std::thread> threads;
    for (int id = 0; id < kReaders; id++) {
        threads.emplace_back ([&] () {
            for (int i = 0; i < 20000; i++) {
                const QOB::ScopedGuard<const WeakRef::Private::MutexCounter> guard (counter);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join ();
    EXPECT_EQ (counter.fetch (), 0);
}
