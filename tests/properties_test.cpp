// lzma_read_properties, on the board.

#include "tests/support.h"

namespace {

using Words = std::vector<uint32_t>;

class Properties : public testing::Test {
protected:
    // The result, then the state's four words.
    Words read(uint32_t properties, uint32_t size) {
        loader.board.write_words(state, {11, 22, 33, 44});
        const uint32_t result = loader.call("lzma_read_properties", {state, properties, size});
        Words words = loader.board.read_words(state, 4);
        words.insert(words.begin(), result);
        return words;
    }

    // As the last byte of RAM, so that reading another is a processor fault.
    Words read_byte(uint8_t byte, uint32_t size = 5) {
        loader.board.write(ram_end - 1, Bytes{byte});
        return read(ram_end - 1, size);
    }

    const Words refused = {1, 11, 22, 33, 44};
    Routines loader;
    const uint32_t state = loader.reserve(16);
};

TEST_F(Properties, SplitsEveryByteBelow225AndRefusesTheRest) {
    uint32_t byte = 0;
    for (uint32_t pb = 0; pb <= 4; ++pb) {
        for (uint32_t lp = 0; lp <= 4; ++lp) {
            for (uint32_t lc = 0; lc <= 8; ++lc) {
                EXPECT_EQ(read_byte(byte++), (Words{0, lc, lp, pb, 44}));
            }
        }
    }
    for (; byte <= 255; ++byte) {
        EXPECT_EQ(read_byte(byte), refused) << byte;
    }
}

TEST_F(Properties, NeedsASignedSizeOfAtLeastFiveBeforeItReadsAnything) {
    for (const int32_t size : {4, 0, -1, INT32_MIN}) {
        EXPECT_EQ(read(ram_end, size), refused) << size;
    }
    for (const int32_t size : {6, INT32_MAX}) {
        EXPECT_EQ(read_byte(0x6d, size), (Words{0, 1, 2, 2, 44})) << size;
    }
}

}  // namespace
