// The queue of the service's conversions: at most `workers` convert at once
// (--jobs), at most `places` more wait for their turn (--queue), in the order
// they came; a request beyond that is turned away at once (429) rather than
// kept waiting without end. Once the service shuts down, nothing new enters,
// and what waits is sent away (503) while the running conversions finish.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace xps2pdf {

class ConversionQueue {
  public:
    ConversionQueue(unsigned workers, unsigned places);

    enum class Entry { Entered, Full, Closed };

    // A place in the queue, left when the object goes.
    class Ticket {
      public:
        Ticket() = default;
        Ticket(Ticket &&other) noexcept : queue_(other.queue_), number_(other.number_), running_(other.running_)
        {
            other.queue_ = nullptr;
        }
        Ticket &operator=(Ticket &&other) noexcept;
        ~Ticket() { leave(); }
        bool valid() const { return queue_ != nullptr; }

        // Waits for a worker. False when the queue was closed before this
        // ticket's turn came.
        bool waitForTurn();

      private:
        friend class ConversionQueue;
        void leave();
        ConversionQueue *queue_ = nullptr;
        std::uint64_t number_ = 0;
        bool running_ = false;
    };

    // Enters the queue, unless it is full or closed.
    Entry enter(Ticket &ticket);
    // Whether enter would be refused now, for a request not yet read whole.
    bool full() const;
    bool closed() const;

    // No ticket enters from now on, and those waiting are refused their turn.
    void close();
    // Waits until no conversion runs, or until the deadline. True when none does.
    bool waitUntilIdle(std::chrono::steady_clock::time_point deadline);

    std::size_t waiting() const;
    std::size_t running() const;
    unsigned workers() const { return workers_; }

  private:
    unsigned workers_;
    unsigned places_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::uint64_t> waiting_;
    std::size_t running_ = 0;
    std::uint64_t next_ = 0;
    bool closed_ = false;
};

}  // namespace xps2pdf
