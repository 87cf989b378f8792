#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

// Bytes of pixels (pictures, kept samples, frames) in storage of their own. A large buffer
// takes whole pages straight from the system and gives them back the moment it is freed, so
// that what pictures come and go leaves no memory held by the C library's heap, whatever its
// thresholds have become; a small one comes from the heap. Where there are no such pages (the
// web build) every buffer comes from the heap.
//
// Like a vector of bytes: a size, within a capacity that can be reserved ahead; made zeroed.
// The data is aligned to 64 bytes.
class PixelBuffer {
  public:
    // Buffers of at least this capacity take pages of their own.
    static constexpr std::size_t kPagedFrom = std::size_t{64} << 10;

    PixelBuffer() = default;
    // `size` bytes of 0.
    explicit PixelBuffer(std::size_t size);
    PixelBuffer(const PixelBuffer& o);
    PixelBuffer(PixelBuffer&& o) noexcept;
    PixelBuffer& operator=(const PixelBuffer& o);
    PixelBuffer& operator=(PixelBuffer&& o) noexcept;
    ~PixelBuffer() { release(); }

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    // Whether the buffer holds pages of its own.
    bool paged() const { return paged_; }

    // Room for at least `n` bytes; the bytes held stay.
    void reserve(std::size_t n);
    // Adds `n` bytes at the end.
    void append(const std::uint8_t* bytes, std::size_t n);
    // Gives back the capacity beyond the size (for pages: the whole pages past it, in place).
    void shrinkToFit();
    // The whole pages past the size, as a buffer of their own that keeps them (empty where the
    // buffer is not paged); this one keeps the pages its size reaches.
    PixelBuffer splitOff() { return splitOff(size_); }
    // The same past the pages that `keep` bytes (at least the size) reach.
    PixelBuffer splitOff(std::size_t keep);
    // `n` bytes: those past the old size are 0.
    void resize(std::size_t n);
    // Frees everything.
    void reset() { release(); }

    bool operator==(const PixelBuffer& o) const;

    // Bytes of the pages that paged buffers hold now, in the whole process.
    static std::size_t pagedBytes();
    // Whether large buffers take pages of their own and grow without a copy (by remapping).
    static bool growsInPlace();

    // Where the calling thread takes a large buffer from before it asks the system for fresh
    // pages: a function giving a paged buffer of at least `bytes` bytes of capacity (whatever its
    // contents) or an empty one. Pages already written cost no page fault, which fresh ones do
    // as they are first written. Null: none.
    using Lender = PixelBuffer (*)(std::size_t bytes);
    static void setLender(Lender lender);

  private:
    struct Block {
        std::uint8_t* data = nullptr;
        std::size_t capacity = 0;
        bool paged = false;
    };
    // Zeroed where `zeroed`; throws std::bad_alloc when the memory cannot be had.
    static Block allocate(std::size_t capacity, bool zeroed);
    static void free(const Block& block);
    void release();
    void adopt(const Block& block);

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool paged_ = false;
};

}  // namespace engine
