// A bounded single-producer, single-consumer lock-free queue; the consumer is the audio thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

template <typename T>
class Queue
{
public:
    explicit Queue (std::size_t capacityToUse)
        : capacity (capacityToUse),
          slots (std::make_unique<T[]> (capacityToUse + 1))
    {
    }

    Queue (const Queue&) = delete;
    Queue& operator= (const Queue&) = delete;

    std::size_t getCapacity() const noexcept { return capacity; }

    /** Producer side. Returns false, leaving the queue as it was, when it is full. */
    bool push (T item)
    {
        const auto tail = writeIndex.load (std::memory_order_relaxed);
        const auto next = advance (tail);

        if (next == readIndex.load (std::memory_order_acquire))
            return false;

        slots[tail] = std::move (item);
        writeIndex.store (next, std::memory_order_release);
        return true;
    }

    /** Consumer side. Moves the oldest item into destination; returns false when the queue is empty. */
    bool pop (T& destination)
    {
        const auto head = readIndex.load (std::memory_order_relaxed);

        if (head == writeIndex.load (std::memory_order_acquire))
            return false;

        destination = std::move (slots[head]);
        readIndex.store (advance (head), std::memory_order_release);
        return true;
    }

    bool isEmpty() const noexcept
    {
        return readIndex.load (std::memory_order_acquire) == writeIndex.load (std::memory_order_acquire);
    }

    /** Consumer side: drops everything waiting. */
    void clear()
    {
        T discarded;
        while (pop (discarded)) {}
    }

private:
    std::size_t advance (std::size_t index) const noexcept { return index == capacity ? 0 : index + 1; }

    // One slot more than the capacity, so that full and empty can be told apart without a shared counter.
    const std::size_t capacity;
    std::unique_ptr<T[]> slots;
    std::atomic<std::size_t> readIndex { 0 }, writeIndex { 0 };
};
