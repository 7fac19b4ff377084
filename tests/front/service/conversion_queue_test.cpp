// The queue of the service's conversions: workers at once, places to wait,
// turns in the order of arrival, and a close that sends the waiting away.
#include "service/conversion_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace xps2pdf;
using namespace std::chrono_literals;

namespace {

TEST(ConversionQueue, WorkersThenPlacesThenFull)
{
    ConversionQueue queue(1, 1);
    ConversionQueue::Ticket first, second, third;
    ASSERT_EQ(queue.enter(first), ConversionQueue::Entry::Entered);
    ASSERT_TRUE(first.waitForTurn());
    EXPECT_FALSE(queue.full());
    ASSERT_EQ(queue.enter(second), ConversionQueue::Entry::Entered);
    EXPECT_TRUE(queue.full());
    EXPECT_EQ(queue.enter(third), ConversionQueue::Entry::Full);
    EXPECT_EQ(queue.running(), 1u);
    EXPECT_EQ(queue.waiting(), 1u);

    // The waiting ticket gets the worker once the first leaves.
    std::thread waiter([&] { EXPECT_TRUE(second.waitForTurn()); });
    std::this_thread::sleep_for(20ms);
    first = ConversionQueue::Ticket();
    waiter.join();
    EXPECT_EQ(queue.running(), 1u);
    EXPECT_EQ(queue.waiting(), 0u);
}

TEST(ConversionQueue, ClosingSendsTheWaitingAwayAndLetsTheRunningFinish)
{
    ConversionQueue queue(1, 2);
    ConversionQueue::Ticket running, waiting, late;
    ASSERT_EQ(queue.enter(running), ConversionQueue::Entry::Entered);
    ASSERT_TRUE(running.waitForTurn());
    ASSERT_EQ(queue.enter(waiting), ConversionQueue::Entry::Entered);
    bool turn = true;
    std::thread waiter([&] { turn = waiting.waitForTurn(); });
    std::this_thread::sleep_for(20ms);
    queue.close();
    waiter.join();
    EXPECT_FALSE(turn);
    EXPECT_EQ(queue.enter(late), ConversionQueue::Entry::Closed);
    EXPECT_FALSE(queue.waitUntilIdle(std::chrono::steady_clock::now() + 10ms));
    std::thread finisher([&] {
        std::this_thread::sleep_for(20ms);
        running = ConversionQueue::Ticket();
    });
    EXPECT_TRUE(queue.waitUntilIdle(std::chrono::steady_clock::now() + 10s));
    finisher.join();
}

}  // namespace
