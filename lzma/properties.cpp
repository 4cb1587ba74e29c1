#include "lzma/decoder.h"

namespace {

// The properties byte is lc + 9 * lp + 45 * pb.
constexpr uint32_t lc_values = 9;
constexpr uint32_t lp_values = 5;
constexpr uint32_t pb_values = 5;

}  // namespace

lzma::Result lzma_read_properties(lzma_decode_state* state, const uint8_t* properties,
                                  int32_t size) {
    if (size < lzma::properties_size) {
        return lzma::Result::failure;
    }
    const uint32_t packed = properties[0];
    if (packed >= lc_values * lp_values * pb_values) {
        return lzma::Result::failure;
    }
    state->lc = packed % lc_values;
    state->lp = packed / lc_values % lp_values;
    state->pb = packed / lc_values / lp_values;
    return lzma::Result::success;
}
