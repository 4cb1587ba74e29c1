#include "tests/symbol_encoder.h"

#include <algorithm>
#include <bit>

namespace {

// Where each group of probabilities starts, in words.
constexpr uint32_t is_match = 0, is_rep = 192, is_rep_g0 = 204, is_rep_g1 = 216, is_rep_g2 = 228,
                   is_rep0_long = 240, pos_slot = 432, spec_pos = 688, align = 802, len_coder = 818,
                   rep_len_coder = 1332, literal_coders = 1846;

}  // namespace

SymbolEncoder::SymbolEncoder(const LzmaSettings& settings)
    : settings_(settings),
      probabilities_(literal_coders + (768 << (settings.lc + settings.lp)), 1024) {}

SymbolEncoder& SymbolEncoder::literal(uint8_t byte) {
    const uint32_t pos = data_.size();
    const uint32_t previous = pos == 0 ? 0 : data_.back();
    const uint32_t coder = literal_coders + 768 * ((pos % (1U << settings_.lp) << settings_.lc) +
                                                   (previous >> (8 - settings_.lc)));
    bit(is_match + context(), false);

    bool matching = state_ >= 7;
    const uint32_t match_byte = matching ? data_.at(pos - reps_[0]) : 0;
    for (int i = 7; i >= 0; --i) {
        const uint32_t node = (0x100 | byte) >> (i + 1);
        const bool value = byte >> i & 1;
        const bool predicted = match_byte >> i & 1;
        bit(coder + node + (matching ? 0x100 + 0x100 * predicted : 0), value);
        matching = matching && value == predicted;
    }
    state_ = std::array{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 4, 5}.at(state_);
    data_.push_back(byte);
    return *this;
}

SymbolEncoder& SymbolEncoder::literals(std::string_view text) {
    for (const char c : text) {
        literal(c);
    }
    return *this;
}

SymbolEncoder& SymbolEncoder::match(uint32_t distance, uint32_t length) {
    bit(is_match + context(), true);
    bit(is_rep + state_, false);
    put_length(len_coder, length);
    put_distance(distance - 1, length);
    reps_ = {distance, reps_[0], reps_[1], reps_[2]};
    state_ = state_ < 7 ? 7 : 10;
    copy(length);
    return *this;
}

SymbolEncoder& SymbolEncoder::long_rep(uint32_t index, uint32_t length) {
    bit(is_match + context(), true);
    bit(is_rep + state_, true);
    bit(is_rep_g0 + state_, index > 0);
    if (index == 0) {
        bit(is_rep0_long + context(), true);
    } else {
        bit(is_rep_g1 + state_, index > 1);
    }
    if (index > 1) {
        bit(is_rep_g2 + state_, index > 2);
    }
    put_length(rep_len_coder, length);
    std::rotate(reps_.begin(), reps_.begin() + index, reps_.begin() + index + 1);
    state_ = state_ < 7 ? 8 : 11;
    copy(length);
    return *this;
}

SymbolEncoder& SymbolEncoder::short_rep() {
    bit(is_match + context(), true);
    bit(is_rep + state_, true);
    bit(is_rep_g0 + state_, false);
    bit(is_rep0_long + context(), false);
    state_ = state_ < 7 ? 9 : 11;
    copy(1);
    return *this;
}

void SymbolEncoder::copy(uint32_t length) {
    for (; length != 0 && reps_[0] != 0 && reps_[0] <= data_.size(); --length) {
        data_.push_back(data_[data_.size() - reps_[0]]);
    }
}

void SymbolEncoder::put_length(uint32_t first_word, uint32_t length) {
    const uint32_t value = length - 2;
    bit(first_word, value >= 8);
    if (value < 8) {
        tree(first_word + 2 + 8 * pos_state(), 3, value);
        return;
    }
    bit(first_word + 1, value >= 16);
    if (value < 16) {
        tree(first_word + 130 + 8 * pos_state(), 3, value - 8);
    } else {
        tree(first_word + 258, 8, value - 16);
    }
}

void SymbolEncoder::put_distance(uint32_t decoded, uint32_t length) {
    const uint32_t low_bits = decoded < 4 ? 0 : std::bit_width(decoded) - 2;
    const uint32_t slot = 2 * low_bits + (decoded >> low_bits);
    tree(pos_slot + 64 * std::min(length - 2, 3U), 6, slot);
    if (slot < 14) {
        const uint32_t base = decoded >> low_bits << low_bits;
        reverse_tree(spec_pos + base - slot - 1, low_bits, decoded);
        return;
    }
    for (uint32_t i = low_bits - 1; i >= 4; --i) {
        narrow(decoded >> i & 1 ? range_ / 2 : 0, range_ / 2);
    }
    reverse_tree(align, 4, decoded);
}

void SymbolEncoder::tree(uint32_t first_word, uint32_t bits, uint32_t value) {
    for (uint32_t left = bits; left != 0; --left) {
        bit(first_word + ((1U << bits | value) >> left), value >> (left - 1) & 1);
    }
}

void SymbolEncoder::reverse_tree(uint32_t first_word, uint32_t bits, uint32_t value) {
    for (uint32_t node = 1; bits != 0; --bits, value >>= 1) {
        bit(first_word + node, value & 1);
        node = 2 * node + (value & 1);
    }
}

void SymbolEncoder::bit(uint32_t word, bool value) {
    uint32_t& p = probabilities_.at(word);
    const uint32_t bound = (range_ >> 11) * p;
    if (value) {
        narrow(bound, range_ - bound);
        p -= p >> 5;
    } else {
        narrow(0, bound);
        p += (2048 - p) >> 5;
    }
}

void SymbolEncoder::narrow(uint32_t skipped, uint32_t range) {
    uint64_t carry = skipped;
    for (auto byte = low_.rbegin(); carry != 0; ++byte, carry >>= 8) {
        carry += *byte;
        *byte = static_cast<uint8_t>(carry);
    }
    range_ = range;
    if (range_ < 1 << 24) {
        range_ <<= 8;
        low_.push_back(0);
    }
}
