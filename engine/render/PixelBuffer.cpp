/*
 * Gives byte buffers their storage: page mappings for capacities from kPagedFrom up where paging
 * is compiled in, aligned heap memory otherwise. allocate() and free() obtain and return a Block,
 * and adopt() installs one without touching size_, so callers set the size themselves. The paged
 * flag travels with the pointer and capacity because it decides how the storage is returned. A
 * process-wide counter follows the mapped bytes, while the lender asked before mapping is kept per
 * thread.
 */
#include "engine/render/PixelBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>

#if (defined(__unix__) || defined(__APPLE__)) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#include <unistd.h>
#define VELMORA_PAGED_PIXELS 1
#endif

namespace engine {

namespace {

constexpr std::align_val_t kAlignment{64};

std::atomic<std::size_t> pagedTotal{0};
thread_local PixelBuffer::Lender lender = nullptr;

#ifdef VELMORA_PAGED_PIXELS
std::size_t pageSize() {
    static const std::size_t size = [] {
        const long s = sysconf(_SC_PAGESIZE);
        return s > 0 ? static_cast<std::size_t>(s) : std::size_t{4096};
    }();
    return size;
}

std::size_t wholePages(std::size_t bytes) {
    const std::size_t page = pageSize();
    // Rounds up: with 4096-byte pages, 5000 becomes 8192 and 0 stays 0. A sum past the range of
    // size_t wraps to a small result, which allocate() detects by comparing it with the request.
    return (bytes + page - 1) / page * page;
}
#endif

}  // namespace

PixelBuffer::Block PixelBuffer::allocate(std::size_t capacity, bool zeroed) {
    if (capacity == 0) {
        return {};
    }
#ifdef VELMORA_PAGED_PIXELS
    if (capacity >= kPagedFrom) {
        if (lender != nullptr) {
            PixelBuffer lent = lender(capacity);
            // A lent buffer that is unpaged or too small is left to its destructor, and fresh
            // pages are mapped instead.
            if (lent.paged_ && lent.capacity_ >= capacity) {
                const Block block{lent.data_, lent.capacity_, true};
                // Emptying the lent buffer keeps its destructor from unmapping pages the caller
                // now owns. pagedTotal stays as it is, since these bytes were counted when they
                // were mapped.
                lent.data_ = nullptr;
                lent.size_ = lent.capacity_ = 0;
                lent.paged_ = false;
                if (zeroed) {
                    std::memset(block.data, 0, capacity);
                }
                return block;
            }
        }
        const std::size_t bytes = wholePages(capacity);
        if (bytes < capacity) {
            throw std::bad_alloc();
        }
        // Fresh anonymous pages read as 0.
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            throw std::bad_alloc();
        }
        pagedTotal.fetch_add(bytes, std::memory_order_relaxed);
        return {static_cast<std::uint8_t*>(p), bytes, true};
    }
#endif
    auto* p = static_cast<std::uint8_t*>(::operator new(capacity, kAlignment));
    if (zeroed) {
        std::memset(p, 0, capacity);
    }
    return {p, capacity, false};
}

void PixelBuffer::free(const Block& block) {
    if (block.data == nullptr) {
        return;
    }
#ifdef VELMORA_PAGED_PIXELS
    // The flag decides, not the capacity: shrinkToFit() and splitOff() can leave a paged buffer
    // smaller than kPagedFrom.
    if (block.paged) {
        munmap(block.data, block.capacity);
        pagedTotal.fetch_sub(block.capacity, std::memory_order_relaxed);
        return;
    }
#endif
    ::operator delete(block.data, kAlignment);
}

void PixelBuffer::release() {
    free({data_, capacity_, paged_});
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    paged_ = false;
}

void PixelBuffer::adopt(const Block& block) {
    data_ = block.data;
    capacity_ = block.capacity;
    paged_ = block.paged;
}

PixelBuffer::PixelBuffer(std::size_t size) {
    adopt(allocate(size, true));
    size_ = size;
}

PixelBuffer::PixelBuffer(const PixelBuffer& o) {
    adopt(allocate(o.size_, false));
    if (o.size_ > 0) {
        std::memcpy(data_, o.data_, o.size_);
    }
    size_ = o.size_;
}

PixelBuffer::PixelBuffer(PixelBuffer&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)),
      size_(std::exchange(o.size_, 0)),
      capacity_(std::exchange(o.capacity_, 0)),
      paged_(std::exchange(o.paged_, false)) {}

PixelBuffer& PixelBuffer::operator=(const PixelBuffer& o) {
    if (this != &o) {
        // Copying first means that a failed allocation throws while this buffer still holds its
        // old bytes.
        PixelBuffer copy(o);
        *this = std::move(copy);
    }
    return *this;
}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& o) noexcept {
    if (this != &o) {
        release();
        data_ = std::exchange(o.data_, nullptr);
        size_ = std::exchange(o.size_, 0);
        capacity_ = std::exchange(o.capacity_, 0);
        paged_ = std::exchange(o.paged_, false);
    }
    return *this;
}

void PixelBuffer::reserve(std::size_t n) {
    if (n <= capacity_) {
        return;
    }
#if defined(VELMORA_PAGED_PIXELS) && defined(__linux__)
    if (paged_) {
        // Grown in place where the pages after it are free, otherwise moved without a copy.
        const std::size_t bytes = wholePages(n);
        void* p = mremap(data_, capacity_, bytes, MREMAP_MAYMOVE);
        // On failure the old mapping and the members are still intact, so the buffer stays usable
        // after the throw.
        if (p == MAP_FAILED) {
            throw std::bad_alloc();
        }
        pagedTotal.fetch_add(bytes - capacity_, std::memory_order_relaxed);
        data_ = static_cast<std::uint8_t*>(p);
        capacity_ = bytes;
        return;
    }
#endif
    const Block grown = allocate(n, false);
    if (size_ > 0) {
        std::memcpy(grown.data, data_, size_);
    }
    // release() sets size_ to 0, so the size is saved across it. The old block is freed only once
    // its bytes are copied.
    const std::size_t size = size_;
    release();
    adopt(grown);
    size_ = size;
}

void PixelBuffer::append(const std::uint8_t* bytes, std::size_t n) {
    if (n == 0) {
        return;
    }
    if (n > capacity_ - size_) {
        // Growing by at least half keeps repeated appends from reallocating each time: with
        // capacity 100 and size 90, adding 20 reserves max(110, 150) = 150.
        reserve(std::max(size_ + n, capacity_ + capacity_ / 2));
    }
    std::memcpy(data_ + size_, bytes, n);
    size_ += n;
}

PixelBuffer PixelBuffer::splitOff([[maybe_unused]] std::size_t keep) {
    PixelBuffer rest;
#ifdef VELMORA_PAGED_PIXELS
    if (paged_) {
        // With 4096-byte pages, a size of 5000 in a capacity of 65536 keeps 8192 bytes and hands
        // over 57344. The total mapped is unchanged, so pagedTotal is not adjusted.
        const std::size_t kept = wholePages(std::max(keep, size_));
        if (kept < capacity_) {
            // Two mappings from here on, each unmapped on its own.
            rest.adopt({data_ + kept, capacity_ - kept, true});
            capacity_ = kept;
            // Nothing was kept, so the whole mapping now belongs to rest and this buffer must
            // forget the pointer.
            if (kept == 0) {
                data_ = nullptr;
                paged_ = false;
            }
        }
    }
#endif
    return rest;
}

void PixelBuffer::resize(std::size_t n) {
    reserve(n);
    if (n > size_) {
        // Spare capacity may hold bytes from before an earlier shrink, or storage that was never
        // cleared.
        std::memset(data_ + size_, 0, n - size_);
    }
    size_ = n;
}

void PixelBuffer::shrinkToFit() {
    if (size_ == capacity_) {
        return;
    }
    if (size_ == 0) {
        release();
        return;
    }
#ifdef VELMORA_PAGED_PIXELS
    if (paged_) {
        const std::size_t kept = wholePages(size_);
        if (kept < capacity_) {
            munmap(data_ + kept, capacity_ - kept);
            pagedTotal.fetch_sub(capacity_ - kept, std::memory_order_relaxed);
            capacity_ = kept;
        }
        return;
    }
#endif
    const Block fitted = allocate(size_, false);
    std::memcpy(fitted.data, data_, size_);
    const std::size_t size = size_;
    release();
    adopt(fitted);
    size_ = size;
}

bool PixelBuffer::operator==(const PixelBuffer& o) const {
    return size_ == o.size_ && (size_ == 0 || std::memcmp(data_, o.data_, size_) == 0);
}

void PixelBuffer::setLender(Lender l) {
    lender = l;
}

bool PixelBuffer::growsInPlace() {
#if defined(VELMORA_PAGED_PIXELS) && defined(__linux__)
    return true;
#else
    return false;
#endif
}

std::size_t PixelBuffer::pagedBytes() {
    return pagedTotal.load(std::memory_order_relaxed);
}

}  // namespace engine
