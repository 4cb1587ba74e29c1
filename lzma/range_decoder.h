// The range decoder, and the bit trees that are read with it.
//
// Nearly all of a boot is spent here. Everything is inlined into lzma_decode_stream, so the members
// live in registers, and a bit is branched on where it is decoded and never becomes a value.
#pragma once

#include "lzma/model.h"

#define LZMA_INLINE [[gnu::always_inline]] inline

namespace lzma {

// A place in a tree, at first the root. It is held in bytes, as MIPS has no scaled addressing.
class Node {
public:
    LZMA_INLINE Probability& in(Probability* tree) const {
        return *reinterpret_cast<Probability*>(reinterpret_cast<char*>(tree) + offset_);
    }
    LZMA_INLINE void take_zero() { offset_ = 2 * offset_; }
    LZMA_INLINE void take_one() { offset_ = 2 * offset_ + sizeof(Probability); }

    // For a tree of `leaves` values.
    LZMA_INLINE bool is_leaf(uint32_t leaves) const {
        return offset_ >= leaves * sizeof(Probability);
    }
    LZMA_INLINE uint32_t value(uint32_t leaves) const {
        return offset_ / sizeof(Probability) - leaves;
    }

private:
    uint32_t offset_ = sizeof(Probability);
};

class RangeDecoder {
public:
    static constexpr uint32_t shortest_stream = 5;

    // The stream's first byte would be shifted out of the code by the next four, so it is skipped.
    LZMA_INLINE RangeDecoder(const uint8_t* in, uint32_t size) : latest_(in), last_(in + size - 1) {
        for (uint32_t i = 1; i < shortest_stream; ++i) {
            code_ = code_ << 8 | *++latest_;
        }
    }

    // Whether a byte was needed beyond the stream's last. All bits since then are meaningless.
    LZMA_INLINE bool starved() const { return !fed_; }
    LZMA_INLINE const uint8_t* cursor() const { return latest_ + 1; }

    // At the end of the input this takes the last byte again and leaves a mark. Every bit has its
    // own copy of these lines, and a way out of each would cost more than one test for each symbol.
    LZMA_INLINE void normalise() {
        if (range_ >> 24 == 0) {
            fed_ = latest_ < last_;
            latest_ += fed_;
            code_ = code_ << 8 | *latest_;
            range_ <<= 8;
        }
    }

    LZMA_INLINE bool bit(Probability& probability) {
        // Loaded first, so that it can fill the delay slot of the normalisation's branch.
        const Probability p = probability;
        normalise();
        const uint32_t bound = (range_ >> probability_bits) * p;
        // Zeros are a little likelier, so theirs is the path without a jump.
        if (__builtin_expect_with_probability(code_ < bound, true, 0.6)) {
            range_ = bound;
            probability = after_zero(p);
            return false;
        }
        range_ -= bound;
        code_ -= bound;
        probability = after_one(p);
        return true;
    }

    // Decodes one bit of a tree, and moves `node` down accordingly.
    LZMA_INLINE bool step(Probability* tree, Node& node) {
        if (bit(node.in(tree))) {
            node.take_one();
            return true;
        }
        node.take_zero();
        return false;
    }

    // Walks from `node` to a leaf, most significant bit first. Each turn of the loop takes `stride`
    // steps, which must divide their number: a longer stride saves tests and costs code.
    template <uint32_t stride = 1>
    LZMA_INLINE uint32_t tree(Probability* tree, uint32_t leaves, Node node = {}) {
        do {
#pragma GCC unroll 8
            for (uint32_t i = 0; i < stride; ++i) {
                step(tree, node);
            }
        } while (!node.is_leaf(leaves));
        return node.value(leaves);
    }

    // The same, least significant bit first. The value is added to `sum`.
    template <uint32_t stride = 1>
    LZMA_INLINE void add_reverse_tree(uint32_t& sum, Probability* tree, uint32_t leaves) {
        Node node;
        uint32_t weight = 1;
        do {
#pragma GCC unroll 8
            for (uint32_t i = 0; i < stride; ++i, weight *= 2) {
                if (step(tree, node)) {
                    sum += weight;
                }
            }
        } while (weight != leaves);
    }

    // Shifts `count` bits of even odds, at least one, into the low end of `value`.
    LZMA_INLINE void append_direct_bits(uint32_t& value, uint32_t count) {
        do {
            normalise();
            range_ >>= 1;
            value *= 2;
            if (code_ >= range_) {
                code_ -= range_;
                ++value;
            }
        } while (--count != 0);
    }

private:
    // p + ((certain - p) >> 5), rearranged so that the constant is an immediate operand.
    LZMA_INLINE static Probability after_zero(Probability p) {
        constexpr int32_t rounded_certain = certain - ((1 << adaptation_shift) - 1);
        return p - (static_cast<int32_t>(p - rounded_certain) >> adaptation_shift);
    }
    LZMA_INLINE static Probability after_one(Probability p) {
        return p - (p >> adaptation_shift);
    }

    static constexpr uint32_t adaptation_shift = 5;

    uint32_t range_ = 0xffffffff;
    uint32_t code_ = 0;
    const uint8_t* latest_;  // the byte that was taken last
    const uint8_t* const last_;
    uint32_t fed_ = true;
};

}  // namespace lzma
