// Writes an LZMA stream symbol by symbol, for what liblzma will not write: faulty streams, chosen
// symbols, and lc + lp above 4. It shares no code with the decoder, not even the model's layout.
#pragma once

#include <array>

#include "tools/compress.h"

class SymbolEncoder {
public:
    explicit SymbolEncoder(const LzmaSettings& settings = {});

    SymbolEncoder& literal(uint8_t byte);
    SymbolEncoder& literals(std::string_view text);
    // Distance 1 is the byte before. Lengths run from 2 to 273.
    SymbolEncoder& match(uint32_t distance, uint32_t length);
    SymbolEncoder& long_rep(uint32_t index, uint32_t length);
    SymbolEncoder& short_rep();
    SymbolEncoder& end_marker() { return match(0, 2); }

    const Bytes& stream() const { return low_; }
    // What the symbols stand for. A copy that reaches back too far adds nothing.
    const Bytes& data() const { return data_; }
    // What a decoder's probability area holds after the last symbol.
    const std::vector<uint32_t>& probabilities() const { return probabilities_; }

private:
    void narrow(uint32_t skipped, uint32_t range);
    void bit(uint32_t word, bool value);
    void tree(uint32_t first_word, uint32_t bits, uint32_t value);
    void reverse_tree(uint32_t first_word, uint32_t bits, uint32_t value);
    void put_length(uint32_t first_word, uint32_t length);
    void put_distance(uint32_t decoded, uint32_t length);
    void copy(uint32_t length);
    uint32_t pos_state() const { return data_.size() % (1U << settings_.pb); }
    uint32_t context() const { return 16 * state_ + pos_state(); }

    LzmaSettings settings_;
    std::vector<uint32_t> probabilities_;
    Bytes data_;
    uint32_t state_ = 0;
    std::array<uint32_t, 4> reps_ = {1, 1, 1, 1};

    // The low end of the interval, as one long big-endian number. The range spans its last 4 bytes.
    Bytes low_ = Bytes(5);
    uint32_t range_ = 0xffffffff;
};
