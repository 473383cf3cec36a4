// The sample copy is the one large allocation of a click. A copy of a few
// megabytes lands in memory the allocator has just taken from the kernel, and
// touching it costs a page fault per 4 kB: about 950 faults and 2-3 ms for the
// longest clip. So the largest copy freed is kept, and serves the next copy
// that fits it in pages already mapped. Huge pages (MADV_HUGEPAGE) were
// slower here: each click still zeroes fresh pages, and the kernel at times
// stalls compacting memory for them.
//
// Threads: copies are made on the GUI thread and freed on feeder threads.
// Locks: `spare_lock` guards `spare` and `spare_length`.
#include "player/sample_copy.h"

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

std::mutex spare_lock;
std::uint8_t* spare = nullptr;  // poisoned for AddressSanitizer while kept
std::uint32_t spare_length = 0;

// The spare when it holds `length` bytes, else nullptr.
std::uint8_t* take_spare(std::uint32_t length) {
    std::lock_guard guard(spare_lock);
    if (!spare || spare_length < length) return nullptr;
    std::uint8_t* block = std::exchange(spare, nullptr);
    ASAN_UNPOISON_MEMORY_REGION(block, spare_length);
    spare_length = 0;
    return block;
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
        if (length > spare_length) {
            // The larger block is kept; the smaller one is freed below.
            ASAN_UNPOISON_MEMORY_REGION(spare, spare_length);
            std::swap(copy, spare);
            std::swap(length, spare_length);
            ASAN_POISON_MEMORY_REGION(spare, spare_length);
        }
    }
    std::free(copy);
}

}  // namespace player
