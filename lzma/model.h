// The adaptive model: one probability for each decision that the format can put to the decoder.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "lzma/decoder.h"

namespace lzma {

// The chance that a bit is 0, in 2048ths.
using Probability = uint32_t;
constexpr uint32_t probability_bits = 11;
constexpr Probability certain = 1 << probability_bits;
constexpr Probability even_odds = certain / 2;

// The root is at index 1, and the children of node n are at 2n and 2n + 1.
template <uint32_t bits>
using Tree = Probability[1 << bits];

constexpr uint32_t states = 12;
constexpr uint32_t pos_states = 16;  // enough for pb 4
constexpr uint32_t len_states = 4;
constexpr uint32_t slot_bits = 6;
constexpr uint32_t first_spec_slot = 4;     // from here, a distance's low bits have a tree
constexpr uint32_t first_direct_slot = 14;  // from here, only the lowest align_bits have one
constexpr uint32_t align_bits = 4;

struct LengthModel {
    Probability choice;
    Probability choice2;
    Tree<3> low[pos_states];
    Tree<3> mid[pos_states];
    Tree<8> high;
};

struct LiteralModel {
    Tree<8> plain;
    Tree<8> matched[2];  // by the bit that the match byte predicts
};

struct Model {
    Probability is_match[states][pos_states];
    Probability is_rep[states];
    Probability is_rep_g0[states];
    Probability is_rep_g1[states];
    Probability is_rep_g2[states];
    Probability is_rep0_long[states][pos_states];
    Tree<slot_bits> pos_slot[len_states];
    Probability spec_pos[114];  // the trees of slots 4 to 13, end to end
    Tree<align_bits> align;
    LengthModel len_coder;
    LengthModel rep_len_coder;
    LiteralModel literal[];  // 1 << (lc + lp) of them
};

static_assert(offsetof(Model, is_rep) == 192 * sizeof(Probability));
static_assert(offsetof(Model, is_rep0_long) == 240 * sizeof(Probability));
static_assert(offsetof(Model, pos_slot) == 432 * sizeof(Probability));
static_assert(offsetof(Model, spec_pos) == 688 * sizeof(Probability));
static_assert(offsetof(Model, align) == 802 * sizeof(Probability));
static_assert(offsetof(Model, len_coder) == 818 * sizeof(Probability));
static_assert(offsetof(Model, rep_len_coder) == 1332 * sizeof(Probability));
static_assert(sizeof(Model) + sizeof(LiteralModel) ==
              probability_count(0, 0) * sizeof(Probability));

}  // namespace lzma
