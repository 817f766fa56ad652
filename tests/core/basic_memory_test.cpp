/*
 * Checks the element-run primitives of BasicProc on small arrays with known results: copy, move,
 * fill, search in both directions, and hash. Refused calls are checked twice, by the condition
 * they report and by the data being unchanged afterwards. Lengths count elements, and a search
 * without a match gives -1.
 */
#include "basic_support.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using basic_test::failed_condition;
using QOB::BasicProc;
using QOB::int64;

TEST (BasicMemory, NegativeCountFailsBeforeAnythingIsTouched) {
    char run[4] = "abc";
    const std::vector<std::function<void ()>> calls = {
        [&] () { BasicProc::mem_copy (run, run + 1, -1); },   [&] () { BasicProc::mem_move (run, run + 1, -1); },
        [&] () { BasicProc::mem_fill (run, -1, 'x'); },       [&] () { (void) BasicProc::mem_chr (run, -1, 'a'); },
        [&] () { (void) BasicProc::mem_rchr (run, -1, 'a'); }, [&] () { (void) BasicProc::mem_hash (run, -1); },
    };
    for (std::size_t i = 0; i < calls.size (); i++)
        EXPECT_EQ (failed_condition (calls[i]), "len >= 0") << "call " << i;
    EXPECT_EQ (std::string (run), "abc");
}

TEST (BasicMemory, CopyRefusesOverlappingRuns) {
    char run[8] = "abcdefg";
    // The runs start 2 apart but are 4 long, so they share elements. The check uses the absolute
    // distance and so refuses both directions.
    EXPECT_EQ (failed_condition ([&] () { BasicProc::mem_copy (run + 2, run, 4); }), "_ABS_ (dst - src) >= len");
    EXPECT_EQ (failed_condition ([&] () { BasicProc::mem_copy (run, run + 2, 4); }), "_ABS_ (dst - src) >= len");
    EXPECT_EQ (std::string (run), "abcdefg");

    // A distance equal to the length is the closest allowed: the runs touch without sharing an
    // element.
    BasicProc::mem_copy (run + 2, run, 2);
    EXPECT_EQ (std::string (run), "ababefg");
    // Zero elements, or one run onto itself, pass for any addresses.
    BasicProc::mem_copy (run, run + 1, 0);
    // The distance is 0 and the length 7, so identical addresses need to be exempt from the
    // distance rule.
    BasicProc::mem_copy (run, run, 7);
    EXPECT_EQ (std::string (run), "ababefg");
}

TEST (BasicMemory, MoveHandlesOverlapInBothDirections) {
    char up[7] = "abcdef";
    // The target lies above the source, so copying from the front would overwrite elements before
    // they are read and spread the 'a'.
    BasicProc::mem_move (up + 1, up, 5);
    EXPECT_EQ (std::string (up), "aabcde");
    char down[7] = "abcdef";
    // Here the target lies below, and copying from the back would do the damage instead.
    BasicProc::mem_move (down, down + 1, 5);
    EXPECT_EQ (std::string (down), "bcdeff");
}

TEST (BasicMemory, MoveAndCopyUseTheElementsOwnAssignment) {
    // The first text is too long for the string's inner buffer, so copying raw bytes would leave
    // two strings owning one heap block.
    std::string from[2] = {"first text that is long enough to live on the heap", "second"};
    std::string to[2];
    BasicProc::mem_copy (to, from, 2);
    EXPECT_EQ (to[0], from[0]);
    // The targets already hold these values; it is the emptied source that shows a move assignment
    // took place.
    BasicProc::mem_move (to, from, 2);
    EXPECT_EQ (to[0], "first text that is long enough to live on the heap");
    EXPECT_EQ (to[1], "second");
    EXPECT_TRUE (from[0].empty ());
}

TEST (BasicMemory, FillAndSearch) {
    int64 table[5];
    BasicProc::mem_fill (table, 5, QOB::VAR_NONE);
    for (const int64 value : table)
        EXPECT_EQ (value, -1);

    const char abc[] = "abc";
    const char path[] = "a/b/c";
    EXPECT_EQ (BasicProc::mem_chr (abc, 3, 'c'), 2);
    EXPECT_EQ (BasicProc::mem_chr (abc, 3, 'x'), -1);
    EXPECT_EQ (BasicProc::mem_chr (abc, 0, 'a'), -1);
    EXPECT_EQ (BasicProc::mem_chr (path, 5, '/'), 1);
    // The slashes stand at 1 and 3. The backward search finds the later one but still reports its
    // index from the start.
    EXPECT_EQ (BasicProc::mem_rchr (path, 5, '/'), 3);
    EXPECT_EQ (BasicProc::mem_rchr (path, 0, '/'), -1);
}

TEST (BasicMemory, HashIsFnv1aWithTheTopBitCleared) {
    const char abc[] = "abc";
    const unsigned char high[] = {0xff, 0x80};
    // With no input the result is the FNV-1a starting value 0xcbf29ce484222325 with its top bit
    // cleared, which turns the leading 0xcb into 0x4b. Hashes are therefore never negative.
    EXPECT_EQ (BasicProc::mem_hash (abc, 0), int64 (0x4bf29ce484222325));
    EXPECT_EQ (BasicProc::mem_hash (abc, 3), int64 (0x671fa2190541574b));
    // Bytes above 127 are taken unsigned, whatever the signedness of char.
    const char signed_high[] = {char (0xff), char (0x80)};
    EXPECT_EQ (BasicProc::mem_hash (signed_high, 2), BasicProc::mem_hash (high, 2));
    EXPECT_GE (BasicProc::mem_hash (high, 2), 0);
}
