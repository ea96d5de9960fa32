// RingQueue: a first-in first-out queue over one growing ring of slots.
//
// Unlike std::deque, a queue that fills and empties row after row never allocates once it has
// grown to its largest length; the capacity doubles when it is full. Move-only elements are
// fine. Not thread-safe.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

template <typename T>
class RingQueue {
  public:
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }

    T& front() { return slots_[head_]; }
    T& back() { return slots_[(head_ + size_ - 1) & (slots_.size() - 1)]; }

    void push_back(T value) {
        if (size_ == slots_.size()) grow();
        slots_[(head_ + size_) & (slots_.size() - 1)] = std::move(value);
        ++size_;
    }

    T pop_front() {
        T value = std::move(slots_[head_]);
        head_ = (head_ + 1) & (slots_.size() - 1);
        --size_;
        return value;
    }

  private:
    void grow() {
        std::vector<T> larger(slots_.empty() ? 4 : slots_.size() * 2);
        for (std::size_t i = 0; i < size_; ++i)
            larger[i] = std::move(slots_[(head_ + i) & (slots_.size() - 1)]);
        slots_ = std::move(larger);
        head_ = 0;
    }

    std::vector<T> slots_;  // a power of two in size
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};
