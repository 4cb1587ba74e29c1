// The symbols of an LZMA stream: literals, matches with a new distance, and reps, which use one of
// the four latest distances again.

#include "lzma/decoder.h"

#include "lzma/model.h"
#include "lzma/range_decoder.h"

namespace lzma {
namespace {

// What the latest few symbols were, 0 to 11.
class CoderState {
public:
    LZMA_INLINE operator uint32_t() const { return value_; }
    LZMA_INLINE bool follows_literal() const { return value_ < 7; }

    LZMA_INLINE void note_plain_literal() { value_ = value_ < 4 ? 0 : value_ - 3; }
    LZMA_INLINE void note_matched_literal() { value_ -= value_ < 10 ? 3 : 6; }
    LZMA_INLINE void note_match() { value_ = follows_literal() ? 7 : 10; }
    LZMA_INLINE void note_long_rep() { value_ = follows_literal() ? 8 : 11; }
    LZMA_INLINE void note_short_rep() { value_ = follows_literal() ? 9 : 11; }

private:
    uint32_t value_ = 0;
};

class Decoder {
public:
    LZMA_INLINE Decoder(const lzma_decode_state& state, RangeDecoder& coder, uint8_t* out,
                        uint32_t out_size)
        : model_(*reinterpret_cast<Model*>(state.probabilities)),
          coder_(coder),
          out_(out),
          out_size_(out_size),
          pb_mask_((1 << state.pb) - 1),
          lp_mask_((1 << state.lp) - 1),
          lc_shift_(8 - state.lc) {}

    LZMA_INLINE uint32_t pos() const { return pos_; }

    // Decodes until the output is full or an end marker comes. False if a copy would reach back
    // before the output. A starved coder also ends it, before anything more is written; the caller
    // has to ask about that whatever the result.
    LZMA_INLINE bool run() {
        while (pos_ != out_size_) {
            const uint32_t pos_state = pos_ & pb_mask_;
            if (!coder_.bit(model_.is_match[coder_state_][pos_state])) {
                const uint8_t byte = literal();
                if (coder_.starved()) [[unlikely]] {
                    break;
                }
                out_[pos_++] = prev_byte_ = byte;
            } else {
                const uint32_t count = match_or_rep(pos_state);
                // rep0 > pos, written so as to catch the end marker as well.
                if (rep0_ - 1 >= pos_ || coder_.starved()) [[unlikely]] {
                    return rep0_ == end_marker;
                }
                copy(count);
            }
        }
        return true;
    }

private:
    enum class Copy { match, long_rep, short_rep };

    static constexpr uint32_t byte_values = 256;
    static constexpr uint32_t shortest_match = 2;
    static constexpr uint32_t end_marker = 0;  // in rep0: a distance of all ones, plus one

    LZMA_INLINE uint8_t literal() {
        LiteralModel& literal = model_.literal[((pos_ & lp_mask_) << 8 | prev_byte_) >> lc_shift_];
        Node node;
        if (coder_state_.follows_literal()) {
            coder_state_.note_plain_literal();
        } else {
            coder_state_.note_matched_literal();
            follow_match_byte(literal, node);
            if (node.is_leaf(byte_values)) {
                return node.value(byte_values);
            }
        }
        return coder_.tree(literal.plain, byte_values, node);
    }

    // After a copy, the byte that would have come next predicts the literal, until a bit differs.
    LZMA_INLINE void follow_match_byte(LiteralModel& literal, Node& node) {
        constexpr uint32_t top_bit = 1U << 31;
        uint32_t prediction = uint32_t{out_[pos_ - rep0_]} << 24;
        do {
            if (prediction & top_bit) {
                if (!coder_.step(literal.matched[1], node)) {
                    return;
                }
            } else if (coder_.step(literal.matched[0], node)) {
                return;
            }
            prediction <<= 1;
        } while (!node.is_leaf(byte_values));
    }

    // Leaves the distance in rep0, and returns the number of bytes to copy.
    LZMA_INLINE uint32_t match_or_rep(uint32_t pos_state) {
        const Copy kind = kind_of_copy(pos_state);
        if (kind == Copy::short_rep) {
            return 1;
        }
        const uint32_t len =
            length(kind == Copy::match ? model_.len_coder : model_.rep_len_coder, pos_state);
        if (kind == Copy::match) {
            rep0_ = distance(len) + 1;
        }
        return shortest_match + len;
    }

    LZMA_INLINE Copy kind_of_copy(uint32_t pos_state) {
        if (!coder_.bit(model_.is_rep[coder_state_])) {
            rep3_ = rep2_;
            rep2_ = rep1_;
            rep1_ = rep0_;
            coder_state_.note_match();
            return Copy::match;
        }
        if (coder_.bit(model_.is_rep_g0[coder_state_])) {
            promote_older_rep();
        } else if (!coder_.bit(model_.is_rep0_long[coder_state_][pos_state])) {
            coder_state_.note_short_rep();
            return Copy::short_rep;
        }
        coder_state_.note_long_rep();
        return Copy::long_rep;
    }

    // Moves rep1, rep2 or rep3 to the front.
    LZMA_INLINE void promote_older_rep() {
        uint32_t chosen = rep1_;
        if (coder_.bit(model_.is_rep_g1[coder_state_])) {
            chosen = rep2_;
            if (coder_.bit(model_.is_rep_g2[coder_state_])) {
                chosen = rep3_;
                rep3_ = rep2_;
            }
            rep2_ = rep1_;
        }
        rep1_ = rep0_;
        rep0_ = chosen;
    }

    // 0 to 271. Most lengths are low; the other two trees share one loop.
    LZMA_INLINE uint32_t length(LengthModel& model, uint32_t pos_state) {
        if (!coder_.bit(model.choice)) {
            return coder_.tree<3>(model.low[pos_state], 8);
        }
        const bool high = coder_.bit(model.choice2);
        return (high ? 16 : 8) +
               coder_.tree(high ? model.high : model.mid[pos_state], high ? 256 : 8);
    }

    // A slot is a short distance itself, or gives a longer one's two leading bits and the number
    // of those that follow.
    LZMA_INLINE uint32_t distance(uint32_t len) {
        const uint32_t len_state = len < len_states ? len : len_states - 1;
        const uint32_t slot = coder_.tree<2>(model_.pos_slot[len_state], 1 << slot_bits);
        const uint32_t low_bits = slot / 2 - 1;
        uint32_t distance = 2 | (slot & 1);
        if (slot >= first_direct_slot) {
            coder_.append_direct_bits(distance, low_bits - align_bits);
            distance <<= align_bits;
            coder_.add_reverse_tree<align_bits>(distance, model_.align, 1 << align_bits);
            return distance;
        }
        if (slot >= first_spec_slot) {
            distance <<= low_bits;
            // These trees are stored without their unused index 0.
            Probability* const root = &model_.spec_pos[distance - slot];
            coder_.add_reverse_tree(distance, root - 1, 1 << low_bits);
            return distance;
        }
        return slot;
    }

    // The odd bytes go first, so that the loop can take four at a turn.
    LZMA_INLINE void copy(uint32_t count) {
        if (count > out_size_ - pos_) {
            count = out_size_ - pos_;
        }
        uint8_t* to = out_ + pos_;
        const uint8_t* from = to - rep0_;
        const uint8_t* const end = to + count;
        pos_ += count;
        if (count & 1) {
            copy_bytes<1>(to, from);
        }
        if (count & 2) {
            copy_bytes<2>(to, from);
        }
        while (to != end) {
            copy_bytes<4>(to, from);
        }
    }

    // One at a time and upward, because a copy may take up what it has just written.
    template <uint32_t count>
    LZMA_INLINE void copy_bytes(uint8_t*& to, const uint8_t*& from) {
#pragma GCC unroll 4
        for (uint32_t i = 0; i < count; ++i) {
            to[i] = prev_byte_ = from[i];
        }
        to += count;
        from += count;
    }

    Model& model_;
    RangeDecoder& coder_;
    uint8_t* const out_;
    const uint32_t out_size_;
    const uint32_t pb_mask_;
    const uint32_t lp_mask_;
    const uint32_t lc_shift_;

    uint32_t pos_ = 0;
    uint32_t prev_byte_ = 0;
    CoderState coder_state_;
    // The latest distances, newest first, as the number of bytes to reach back.
    uint32_t rep0_ = 1;
    uint32_t rep1_ = 1;
    uint32_t rep2_ = 1;
    uint32_t rep3_ = 1;
};

LZMA_INLINE void reset_probabilities(const lzma_decode_state& state) {
    Probability* const end = state.probabilities + probability_count(state.lc, state.lp);
    for (Probability* each = state.probabilities; each != end; ++each) {
        *each = even_odds;
    }
}

}  // namespace
}  // namespace lzma

lzma::Result lzma_decode_stream(const lzma_decode_state* state, const uint8_t* in, uint32_t in_size,
                                uint32_t* in_consumed, uint8_t* out, uint32_t out_size,
                                uint32_t* out_produced) {
    using namespace lzma;

    const lzma_decode_state settings = *state;
    *in_consumed = 0;
    *out_produced = 0;
    reset_probabilities(settings);
    if (in_size < RangeDecoder::shortest_stream) {
        return Result::failure;
    }

    RangeDecoder coder(in, in_size);
    Decoder decoder(settings, coder, out, out_size);
    if (!decoder.run()) {
        return Result::failure;
    }
    // The encoder normalises after its last bit, and that byte is part of the stream.
    coder.normalise();
    if (coder.starved()) {
        return Result::failure;
    }
    *in_consumed = coder.cursor() - in;
    *out_produced = decoder.pos();
    return Result::success;
}
