#include "app/web/RecentScans.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace kodeon {
namespace {

// The last 20, newest first: the 21st result pushes out the first; Clear empties the list.
TEST(RecentScans, KeepsTheLastTwentyNewestFirstUntilCleared) {
    RecentScans scans;
    EXPECT_TRUE(scans.newestFirst().empty());
    for (int i = 1; i <= 21; ++i) {
        scans.add({std::to_string(i), "b" + std::to_string(i), "t" + std::to_string(i)});
    }
    const std::vector<RecentScan> list = scans.newestFirst();
    ASSERT_EQ(list.size(), RecentScans::kCapacity);
    EXPECT_EQ(list.front().time, "21");
    EXPECT_EQ(list.front().bytes, "b21");
    EXPECT_EQ(list.front().text, "t21");
    EXPECT_EQ(list.back().time, "2");
    scans.clear();
    EXPECT_TRUE(scans.newestFirst().empty());
}

// Added on one thread while the pages read and clear it on others.
TEST(RecentScans, AddsReadsAndClearsFromSeveralThreads) {
    RecentScans scans;
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < 2000; ++i) {
            scans.add({"t", std::string(100, 'x'), "text"});
        }
    });
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                EXPECT_LE(scans.newestFirst().size(), RecentScans::kCapacity);
                if (i % 50 == 0) {
                    scans.clear();
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_LE(scans.newestFirst().size(), RecentScans::kCapacity);
}

} // namespace
} // namespace kodeon
