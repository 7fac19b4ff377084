/*
 * Hands out turns to a limited number of conversions in order of arrival. enter puts a ticket's
 * number at the back of waiting_, waitForTurn blocks until that number is at the front and a
 * worker is free, and leave, which the ticket's destructor also calls, gives back the worker or
 * the place. One mutex guards the counts, and changed_ wakes both the waiting tickets and
 * waitUntilIdle when they may be able to go on.
 */
#include "service/conversion_queue.h"

#include <algorithm>

namespace xps2pdf {

ConversionQueue::ConversionQueue(unsigned workers, unsigned places)
    : workers_(std::max(1u, workers)), places_(places)
{
}

ConversionQueue::Ticket &ConversionQueue::Ticket::operator=(Ticket &&other) noexcept
{
    if (this != &other) {
        // Without this, a worker or place the ticket already holds would stay counted for good.
        leave();
        queue_ = other.queue_;
        number_ = other.number_;
        running_ = other.running_;
        other.queue_ = nullptr;
    }
    return *this;
}

ConversionQueue::Entry ConversionQueue::enter(Ticket &ticket)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_)
        return Entry::Closed;
    // A ticket may take a free worker at once; otherwise it needs a place.
    bool freeWorker = running_ + waiting_.size() < workers_;
    // With 2 workers and 1 place, 2 running and 1 waiting turn the next one away; with 2 running
    // and none waiting it enters.
    if (!freeWorker && waiting_.size() >= places_)
        return Entry::Full;
    ticket.leave();
    ticket.queue_ = this;
    ticket.number_ = next_++;
    ticket.running_ = false;
    waiting_.push_back(ticket.number_);
    return Entry::Entered;
}

bool ConversionQueue::full() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return running_ + waiting_.size() >= workers_ && waiting_.size() >= places_;
}

bool ConversionQueue::closed() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

bool ConversionQueue::Ticket::waitForTurn()
{
    if (!queue_)
        return false;
    if (running_)
        return true;
    ConversionQueue &queue = *queue_;
    std::unique_lock<std::mutex> lock(queue.mutex_);
    // The ticket's number stays in waiting_ until its turn, so front() is not called on an empty
    // deque.
    queue.changed_.wait(lock, [&] {
        return queue.closed_ || (queue.running_ < queue.workers_ && queue.waiting_.front() == number_);
    });
    if (queue.closed_)
        return false;
    queue.waiting_.pop_front();
    ++queue.running_;
    running_ = true;
    // The next number is now at the front, and another worker may be free for it.
    queue.changed_.notify_all();
    return true;
}

void ConversionQueue::Ticket::leave()
{
    if (!queue_)
        return;
    ConversionQueue &queue = *queue_;
    {
        std::lock_guard<std::mutex> lock(queue.mutex_);
        if (running_) {
            --queue.running_;
        } else {
            auto place = std::find(queue.waiting_.begin(), queue.waiting_.end(), number_);
            if (place != queue.waiting_.end())
                queue.waiting_.erase(place);
        }
    }
    queue.changed_.notify_all();
    queue_ = nullptr;
}

void ConversionQueue::close()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

bool ConversionQueue::waitUntilIdle(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Waiting tickets are not counted, so call close first, or one of them may still start
    // afterwards.
    return changed_.wait_until(lock, deadline, [this] { return running_ == 0; });
}

std::size_t ConversionQueue::waiting() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_.size();
}

std::size_t ConversionQueue::running() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

}  // namespace xps2pdf
