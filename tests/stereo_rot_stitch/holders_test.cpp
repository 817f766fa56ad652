// The stitcher holders: a renewed stitcher is made before the old one goes,
// every stitcher the create entry handed out is destroyed exactly once, and
// a null stitcher is refused without a destroy and without losing the one
// held before.

#include "native/StereoRotStitchHandle.hpp"

#include "support/failure.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct FakeStitcher {
    int mNumber;
};

class StitcherHolder : public testing::Test {
protected:
    void renew (ZORV::LibraryObject<FakeStitcher>& stitcher) {
        stitcher = ZORV::make_library_object<FakeStitcher> (
            [this] () -> FakeStitcher* {
                mEvents.push_back ("create");
                if (mCreateNull)
                    return nullptr;
                mMade.push_back (FakeStitcher{int (mMade.size ()) + 1});
                return &mMade.back ();
            },
            [this] (FakeStitcher* const& me) { mEvents.push_back ("destroy " + std::to_string (me->mNumber)); });
    }

    void SetUp () override { mMade.reserve (8); }

    // Room reserved, so it never moves: the holders point into it.
    std::vector<FakeStitcher> mMade;
    std::vector<std::string> mEvents;
    bool mCreateNull = false;
};

TEST_F (StitcherHolder, RenewedStitcherIsMadeBeforeTheOldOneIsDestroyed) {
    {
        ZORV::LibraryObject<FakeStitcher> stitcher;
        renew (stitcher);
        renew (stitcher);
        EXPECT_EQ (stitcher.to ().mP1->mNumber, 2);
        EXPECT_EQ (mEvents, (std::vector<std::string>{"create", "create", "destroy 1"}));
    }
    EXPECT_EQ (mEvents, (std::vector<std::string>{"create", "create", "destroy 1", "destroy 2"}));
}

TEST_F (StitcherHolder, NullStitcherIsRefusedAndTheHeldOneStays) {
    ZORV::LibraryObject<FakeStitcher> stitcher;
    mCreateNull = true;
    EXPECT_FAILS_WITH (renew (stitcher), "me.mP1 != nullptr");
    EXPECT_FALSE (stitcher.exist ());
    mCreateNull = false;
    renew (stitcher);
    mCreateNull = true;
    EXPECT_FAILS_WITH (renew (stitcher), "me.mP1 != nullptr");
    ASSERT_TRUE (stitcher.exist ());
    EXPECT_EQ (stitcher.to ().mP1->mNumber, 1);
    stitcher = ZORV::LibraryObject<FakeStitcher> ();
    EXPECT_EQ (mEvents, (std::vector<std::string>{"create", "create", "create", "destroy 1"}));
}

} // namespace
