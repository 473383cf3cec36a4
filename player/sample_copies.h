// The sample copies of one host's wave players: the one large allocation of
// a click, made on the GUI thread and let go of by feeder threads.
//
// - Voices that play the same bytes of the unchanging area (the clip bank)
//   share one read-only copy: the first click copies, later clicks take that
//   copy while any voice still holds it, and the last voice to let go frees
//   it. So a further voice of a sounding clip costs no copy at all. Bytes
//   outside that area may change between clicks, so each click of them
//   copies.
// - Unchanging bytes that lie in a read-only mapping of the program's file
//   are given back to the kernel whenever the last copy is let go of: the
//   pages the copies read of them would otherwise stay resident for good.
// - One spare block is kept with its pages mapped, for the next copy that
//   no sounding voice can share: a block of the longest length the host was
//   told to expect, made at the start and made again by a feeder once its
//   first buffer is queued; or the largest copy let go of, up to that
//   length. Longer copies are never kept, so one very long sound leaves
//   nothing behind.
// - Every other large block goes back to the kernel when freed
//   (give_large_blocks_back, which a program sets once at its start).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

namespace player {

// glibc raises its mmap threshold to the largest block freed so far, so
// after the first long clip every copy (megabytes) would come from the heap,
// whose pages stay with the process when freed: resident memory would climb
// to the heap's high-water mark after a burst of clicks. A fixed threshold
// gives each large block back when freed. Process-wide; nothing elsewhere.
void give_large_blocks_back();

// One copy, read-only for the voices that hold it. Only SampleCopies touches
// the fields below `length`.
struct SampleCopy {
    const std::uint8_t* bytes;
    std::uint32_t length;

    std::uint32_t capacity;      // the block's size: a spare can be longer than the samples it holds
    const std::uint8_t* source;  // the unchanging bytes it copies; nullptr when it is not shared
    int holders;                 // voices holding it
    SampleCopy* next_shared;
};

class SampleCopies {
public:
    // `unchanging`: bytes that stay as they are while these copies live.
    // `longest`: the most sample bytes one copy is expected to hold; a spare
    // of that length is made here, on the caller's thread, and no longer
    // block is ever kept. 0 (or a length the allocator keeps warm by
    // itself): no spare.
    // `from_file`: `unchanging` lies in a read-only mapping of a file, whose
    // pages can be dropped and read again; never set it for writable memory.
    SampleCopies(std::span<const std::uint8_t> unchanging, std::uint32_t longest, bool from_file = false);
    ~SampleCopies();  // every copy must have been released
    SampleCopies(const SampleCopies&) = delete;
    SampleCopies& operator=(const SampleCopies&) = delete;

    // A copy of `length` bytes of `samples`, shared where it can be; nullptr
    // when memory ran out.
    const SampleCopy* take(const std::uint8_t* samples, std::uint32_t length);

    // Lets go of a copy taken here; the last holder's release frees it or
    // keeps its block as the spare.
    void release(const SampleCopy* copy);

    // Makes the spare again when it has been taken: allocates it and writes
    // one byte a page, outside the lock. Meant for a feeder whose sound has
    // begun, where a wait costs nothing. No work when the spare is there or
    // another thread is making it.
    void make_spare();

    // Copies now held by at least one voice, and the spare's size (0: none).
    std::size_t copies_held();
    std::uint32_t spare_capacity();

private:
    bool is_unchanging(const std::uint8_t* samples, std::uint32_t length) const;
    void give_back_unchanging_pages() const;
    // Frees `block` of `capacity` bytes, or keeps it as the spare.
    void let_go(std::uint8_t* block, std::uint32_t capacity);
    SampleCopy* find_shared(const std::uint8_t* samples, std::uint32_t length);
    std::uint8_t* take_spare(std::uint32_t length, std::uint32_t& capacity);
    std::uint8_t* keep_larger(std::uint8_t* block, std::uint32_t capacity);

    const std::span<const std::uint8_t> unchanging_;
    const std::uint32_t longest_;
    const bool from_file_;

    std::mutex mutex_;              // guards everything below and every copy's holders and next_shared
    SampleCopy* shared_ = nullptr;  // copies of unchanging bytes now held
    std::size_t held_ = 0;
    std::uint8_t* spare_ = nullptr;  // poisoned for AddressSanitizer while kept
    std::uint32_t spare_capacity_ = 0;
    bool making_spare_ = false;  // a thread is making a spare outside the lock
};

}  // namespace player
