// The sample copy is the one large allocation of a click. A copy of a few
// megabytes lands in memory the allocator has just taken from the kernel, and
// touching it costs a page fault per 4 kB: about 950 faults and 2-3 ms for the
// longest clip. So one block, the spare, is kept with its pages mapped, and
// serves the next copy that fits it: the largest copy freed, or a block made
// and touched ahead of the click by warm_spare. Populating the pages at the
// click instead (MAP_POPULATE, MADV_POPULATE_WRITE) still took 1.4 ms; huge
// pages (MADV_HUGEPAGE) were slower: each click still zeroes fresh pages, and
// the kernel at times stalls compacting memory for them.
//
// At most one spare is kept: a larger block freed or warmed replaces a smaller
// spare, and only one thread warms at a time, so memory stays at the live
// copies plus one spare (a warmed block that a freed copy overtook is freed
// at once).
//
// Threads: copies are made on the GUI thread; they are freed, and the spare
// is warmed, on feeder threads; the program's start warms the first spare on
// the GUI thread.
// Locks: `spare_lock` guards `spare`, `spare_length`, `wanted_length` and
// `warming`. Allocating, touching and freeing run outside it.
#include "player/sample_copy.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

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

std::mutex spare_lock;
std::uint8_t* spare = nullptr;  // poisoned for AddressSanitizer while kept
std::uint32_t spare_length = 0;
std::uint32_t wanted_length = 0;  // what warm_spare makes; 0: nothing yet
bool warming = false;             // a thread is making a spare outside the lock

// The spare when it holds `length` bytes and no more than twice that, else
// nullptr. A warmed spare has every page resident: handed to a much shorter
// copy it would hold up to 15 times that copy's memory while it plays, and a
// board of 200 mid-length clips grew by half a gigabyte that way. A shorter
// copy takes fresh pages, as before there was a spare: about 0.7 ms a
// megabyte.
std::uint8_t* take_spare(std::uint32_t length) {
    std::lock_guard guard(spare_lock);
    wanted_length = std::max(wanted_length, length);
    if (!spare || spare_length < length || spare_length / 2 > length) return nullptr;
    std::uint8_t* block = std::exchange(spare, nullptr);
    ASAN_UNPOISON_MEMORY_REGION(block, spare_length);
    spare_length = 0;
    return block;
}

// Under spare_lock: keeps the larger of `block` and the spare, and returns
// the other for the caller to free once the lock is released.
std::uint8_t* keep_larger(std::uint8_t* block, std::uint32_t length) {
    if (length <= spare_length) return block;
    ASAN_UNPOISON_MEMORY_REGION(spare, spare_length);
    std::uint8_t* smaller = std::exchange(spare, block);
    spare_length = length;
    ASAN_POISON_MEMORY_REGION(spare, spare_length);
    return smaller;
}

}  // namespace

std::uint8_t* copy_samples(const std::uint8_t* samples, std::uint32_t length) {
    std::uint8_t* copy = length >= kKeptFrom ? take_spare(length) : nullptr;
    if (!copy) copy = static_cast<std::uint8_t*>(std::malloc(length));
    if (copy) std::memcpy(copy, samples, length);
    return copy;
}

void free_samples(std::uint8_t* copy, std::uint32_t length) {
    if (copy && length >= kKeptFrom) {
        std::lock_guard guard(spare_lock);
        copy = keep_larger(copy, length);
    }
    std::free(copy);
}

void warm_spare() {
    std::uint32_t length;
    {
        std::lock_guard guard(spare_lock);
        if (warming || spare_length >= wanted_length) return;
        warming = true;
        length = wanted_length;
    }
    auto* block = static_cast<std::uint8_t*>(std::malloc(length));
    // Fresh pages read as zero already; the writes make the kernel map them
    // now instead of during the click's copy.
    if (block)
        for (std::uint32_t offset = 0; offset < length; offset += kPageBytes) block[offset] = 0;
    {
        std::lock_guard guard(spare_lock);
        warming = false;
        if (block) block = keep_larger(block, length);
    }
    std::free(block);
}

void prime_spare(std::uint32_t length) {
    if (length < kKeptFrom) return;
    {
        std::lock_guard guard(spare_lock);
        wanted_length = std::max(wanted_length, length);
    }
    warm_spare();
}

}  // namespace player
