// A copy of a few megabytes lands in memory the allocator has just taken
// from the kernel, and touching it costs a page fault a page, milliseconds
// for the longest clip. Sharing spares that for a clip that already sounds;
// the spare spares it for the first click of one, its pages mapped ahead by
// writing one byte a page where a wait costs nothing. Populating the pages
// at the click instead (MAP_POPULATE, MADV_POPULATE_WRITE) was still slow;
// huge pages (MADV_HUGEPAGE) were slower: each click still zeroes fresh
// pages, and the kernel at times stalls compacting memory for them.
//
// At most one spare is kept: a larger block let go of or made replaces a
// smaller spare, and only one thread makes one at a time, so memory stays at
// the held copies plus one spare of at most the longest length.
//
// Threads: copies are taken on the GUI thread; they are released, and the
// spare is made again, on feeder threads; the constructor makes the first
// spare on the caller's thread.
// Locks: `mutex_` guards the shared list, the count of held copies, the
// spare and every copy's `holders` and `next_shared`. Allocating, copying,
// touching and freeing run outside it; a copy's bytes are written before it
// is listed, and never after.
#include "player/sample_copies.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace player {

namespace {

// Smaller copies come and go in the allocator's own bins, already warm.
constexpr std::uint32_t kKeptFrom = 256 * 1024;

// The smallest page size of the systems the program runs on: one write per
// this many bytes maps every page of a block.
constexpr std::uint32_t kPageBytes = 4096;

}  // namespace

void give_large_blocks_back() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

SampleCopies::SampleCopies(std::span<const std::uint8_t> unchanging, std::uint32_t longest, bool from_file)
    : unchanging_(unchanging), longest_(longest >= kKeptFrom ? longest : 0), from_file_(from_file) {
    make_spare();
}

SampleCopies::~SampleCopies() {
    ASAN_UNPOISON_MEMORY_REGION(spare_, spare_capacity_);
    std::free(spare_);
}

SampleCopy* SampleCopies::find_shared(const std::uint8_t* samples, std::uint32_t length) {
    for (SampleCopy* c = shared_; c; c = c->next_shared)
        if (c->source == samples && c->length == length) return c;
    return nullptr;
}

// Under mutex_: the spare when it holds `length` bytes and no more than twice
// that, else nullptr. A spare has every page resident: handed to a much
// shorter copy it would hold many times that copy's memory while it plays,
// and a board of many mid-length clips grows by that much. A shorter copy
// takes fresh pages.
std::uint8_t* SampleCopies::take_spare(std::uint32_t length, std::uint32_t& capacity) {
    if (length < kKeptFrom || !spare_ || spare_capacity_ < length || spare_capacity_ / 2 > length) return nullptr;
    std::uint8_t* block = std::exchange(spare_, nullptr);
    capacity = std::exchange(spare_capacity_, 0);
    ASAN_UNPOISON_MEMORY_REGION(block, capacity);
    return block;
}

// Under mutex_: keeps the larger of `block` and the spare, if it is not
// longer than the longest copy expected, and returns the other for the
// caller to free once the lock is released.
std::uint8_t* SampleCopies::keep_larger(std::uint8_t* block, std::uint32_t capacity) {
    if (capacity < kKeptFrom || capacity > longest_ || capacity <= spare_capacity_) return block;
    ASAN_UNPOISON_MEMORY_REGION(spare_, spare_capacity_);
    std::uint8_t* smaller = std::exchange(spare_, block);
    spare_capacity_ = capacity;
    ASAN_POISON_MEMORY_REGION(spare_, spare_capacity_);
    return smaller;
}

bool SampleCopies::is_unchanging(const std::uint8_t* samples, std::uint32_t length) const {
    const auto begin = reinterpret_cast<std::uintptr_t>(unchanging_.data());
    const auto at = reinterpret_cast<std::uintptr_t>(samples);
    return !unchanging_.empty() && at >= begin && at - begin <= unchanging_.size() &&
           length <= unchanging_.size() - (at - begin);
}

const SampleCopy* SampleCopies::take(const std::uint8_t* samples, std::uint32_t length) {
    const bool unchanging = is_unchanging(samples, length);
    std::uint8_t* block;
    std::uint32_t capacity = length;
    {
        std::lock_guard lock(mutex_);
        if (SampleCopy* shared = unchanging ? find_shared(samples, length) : nullptr) {
            ++shared->holders;
            return shared;
        }
        block = take_spare(length, capacity);
    }
    auto* copy = new (std::nothrow) SampleCopy{};
    if (!block) block = static_cast<std::uint8_t*>(std::malloc(length));
    if (!copy || !block) {
        delete copy;
        let_go(block, capacity);
        return nullptr;
    }
    std::memcpy(block, samples, length);
    *copy = SampleCopy{block, length, capacity, unchanging ? samples : nullptr, 1, nullptr};

    std::lock_guard lock(mutex_);
    ++held_;
    if (unchanging) {
        copy->next_shared = shared_;
        shared_ = copy;
    }
    return copy;
}

void SampleCopies::release(const SampleCopy* held) {
    if (!held) return;
    auto* copy = const_cast<SampleCopy*>(held);
    bool last;
    {
        std::lock_guard lock(mutex_);
        if (--copy->holders > 0) return;
        last = --held_ == 0;
        for (SampleCopy** link = &shared_; *link; link = &(*link)->next_shared) {
            if (*link == copy) {
                *link = copy->next_shared;
                break;
            }
        }
    }
    let_go(const_cast<std::uint8_t*>(copy->bytes), copy->capacity);
    delete copy;
    if (last) give_back_unchanging_pages();
}

// The whole pages of the unchanging bytes leave this process; the file's
// page cache keeps them, so the next copy reads them back without the disk.
// A copy being taken meanwhile reads them back the same way: the mapping is
// read-only, so its bytes cannot differ from the file's.
void SampleCopies::give_back_unchanging_pages() const {
#if defined(__linux__)
    if (!from_file_ || unchanging_.empty()) return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(unchanging_.data());
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t end = (begin + unchanging_.size()) / page * page;
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
#endif
}

void SampleCopies::make_spare() {
    {
        std::lock_guard lock(mutex_);
        if (longest_ == 0 || making_spare_ || spare_capacity_ >= longest_) return;
        making_spare_ = true;
    }
    auto* block = static_cast<std::uint8_t*>(std::malloc(longest_));
    // Fresh pages read as zero already; the writes make the kernel map them
    // now instead of during a click's copy.
    if (block)
        for (std::uint32_t offset = 0; offset < longest_; offset += kPageBytes) block[offset] = 0;
    {
        std::lock_guard lock(mutex_);
        making_spare_ = false;
        if (block) block = keep_larger(block, longest_);
    }
    std::free(block);
}

void SampleCopies::let_go(std::uint8_t* block, std::uint32_t capacity) {
    if (!block) return;
    {
        std::lock_guard lock(mutex_);
        block = keep_larger(block, capacity);
    }
    std::free(block);
}

std::size_t SampleCopies::copies_held() {
    std::lock_guard lock(mutex_);
    return held_;
}

std::uint32_t SampleCopies::spare_capacity() {
    std::lock_guard lock(mutex_);
    return spare_capacity_;
}

}  // namespace player
