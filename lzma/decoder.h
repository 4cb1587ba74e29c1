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
