// An LZMA decoder that unpacks a whole stream in one call. It calls nothing, allocates nothing
// and keeps nothing between calls.
#pragma once

#include <stdint.h>

struct lzma_decode_state {
    uint32_t lc;              // literal context bits, 0 to 8
    uint32_t lp;              // literal position bits, 0 to 4
    uint32_t pb;              // position bits, 0 to 4
    uint32_t* probabilities;  // the caller's room for lzma::probability_count() words
};

namespace lzma {

enum class Result : int32_t { success = 0, failure = 1 };

// The properties byte, then the dictionary size, which this decoder has no use for.
constexpr int32_t properties_size = 5;

constexpr uint32_t probability_count(uint32_t lc, uint32_t lp) {
    return 1846 + (768 << (lc + lp));
}

}  // namespace lzma

extern "C" {

// Sets lc, lp and pb from properties[0], the only byte that it reads. Fails, leaving the state as
// it was, if `size` is below properties_size or the byte is 225 or more.
lzma::Result lzma_read_properties(lzma_decode_state* state, const uint8_t* properties,
                                  int32_t size);

// Decodes the stream at `in` until `out_size` bytes are out, or up to an end marker that comes
// sooner. The output is its own dictionary. None of the buffers may overlap.
//
// Success stores the numbers of bytes read and written in the two counts. Failure leaves both 0
// and the bytes decoded so far in `out`: either the input ran out, or a match reached back before
// `out`. There is no checksum, so other damage decodes to wrong bytes. Whatever the stream holds,
// nothing is touched but the two buffers, the probabilities and the counts.
lzma::Result lzma_decode_stream(const lzma_decode_state* state, const uint8_t* in, uint32_t in_size,
                                uint32_t* in_consumed, uint8_t* out, uint32_t out_size,
                                uint32_t* out_produced);
}
