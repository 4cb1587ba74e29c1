// libFuzzer's way into the decoder. An input is the properties byte, two bytes of output size, and
// the stream. Every buffer has exactly its promised size, so AddressSanitizer sees any overstep.

#include <cstdlib>
#include <span>
#include <vector>

#include "lzma/decoder.h"

namespace {

struct Outcome {
    bool success = false;
    uint32_t consumed = 1;
    uint32_t produced = 1;
    std::vector<uint8_t> out = {};

    bool operator==(const Outcome&) const = default;
};

Outcome decode(lzma_decode_state state, std::span<const uint8_t> stream, uint32_t out_size) {
    const std::vector<uint8_t> in(stream.begin(), stream.end());
    std::vector<uint32_t> probabilities(lzma::probability_count(state.lc, state.lp));
    state.probabilities = probabilities.data();
    Outcome outcome{.out = std::vector<uint8_t>(out_size)};
    outcome.success =
        lzma_decode_stream(&state, in.data(), in.size(), &outcome.consumed, outcome.out.data(),
                           out_size, &outcome.produced) == lzma::Result::success;
    return outcome;
}

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lzma_decode_state state{};
    if (size < 3 ||
        lzma_read_properties(&state, data, lzma::properties_size) != lzma::Result::success) {
        return 0;
    }
    const uint32_t out_size = data[1] << 8 | data[2];
    const std::span stream(data + 3, size - 3);

    const Outcome outcome = decode(state, stream, out_size);
    if (!outcome.success) {
        require(outcome.consumed == 0 && outcome.produced == 0);
        return 0;
    }
    require(outcome.consumed <= stream.size() && outcome.produced <= out_size);
    // The count is exact: that many bytes are enough, and one fewer is not.
    require(decode(state, stream.first(outcome.consumed), out_size) == outcome);
    require(!decode(state, stream.first(outcome.consumed - 1), out_size).success);
    return 0;
}
