#include "boot/boot.h"
#include "boot/cache_ops.h"
#include "boot/memory_map.h"

namespace {

constexpr uint32_t line_of(uint32_t address) {
    return address & -CACHE_LINE_SIZE;
}

template <uint32_t operation>
[[gnu::always_inline]] inline void cache(uint32_t address) {
    asm volatile("cache %0, 0(%1)" : : "i"(operation), "r"(address) : "memory");
}

}  // namespace

void cache_sync_range(uint32_t start, uint32_t size) {
    if (size == 0) {
        return;
    }
    const uint32_t end = line_of(start + size - 1) + CACHE_LINE_SIZE;
    for (uint32_t line = line_of(start); line != end; line += CACHE_LINE_SIZE) {
        // The instruction cache refills from RAM, so the data has to be there first.
        cache<HIT_WRITEBACK_INVALIDATE_D>(line);
        cache<HIT_INVALIDATE_I>(line);
    }
}
