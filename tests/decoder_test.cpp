// lzma_decode_stream. Every test runs twice: on the host under the sanitizers, with buffers of
// exactly the promised sizes, and as the shipped machine code on the board.

#include "lzma/decoder.h"

#include <random>

#include "tests/support.h"
#include "tests/symbol_encoder.h"

namespace {

using testing::Each;

// Host buffers start with the board's RAM fill, so one check for unwritten bytes serves both
// machines.
constexpr uint8_t untouched = Board::ram_fill;

// What one decoding left behind, in the same form for both machines. The counts start at a value
// that no test expects, so on the host a decoder that failed to set them would be noticed.
struct Outcome {
    uint32_t result = 0;
    uint32_t consumed = 0xa5a5a5a5;
    uint32_t produced = 0xa5a5a5a5;
    Bytes out = {};
    std::vector<uint32_t> probabilities = {};
};

// The size in words of the probability area: a fixed part and 768 words for each literal context,
// of which there are 2 to the power lc + lp. With lc 1 and lp 2 that is 1846 + 6144 = 7990; pb
// does not matter.
uint32_t words_for(const LzmaSettings& settings) {
    return 1846 + (768 << (settings.lc + settings.lp));
}

// Copies the stream into a vector of its own, so that a read past the end leaves the allocation
// and the sanitizer sees it. The decoder works directly in the outcome's vectors, which therefore
// hold the result without further copying.
Outcome decode_on_host(const LzmaSettings& settings, ByteView stream, uint32_t out_size) {
    const Bytes in(stream.begin(), stream.end());
    Outcome outcome{.out = Bytes(out_size, untouched),
                    .probabilities = std::vector<uint32_t>(words_for(settings))};
    const lzma_decode_state state = {settings.lc, settings.lp, settings.pb,
                                     outcome.probabilities.data()};
    outcome.result =
        static_cast<uint32_t>(lzma_decode_stream(&state, in.data(), in.size(), &outcome.consumed,
                                                 outcome.out.data(), out_size, &outcome.produced));
    return outcome;
}

Outcome decode_on_board(const LzmaSettings& settings, ByteView stream, uint32_t out_size) {
    Routines loader;
    Board& board = loader.board;

    // The stream ends where RAM does, so that a read beyond it is a processor fault.
    const uint32_t in_size = stream.size();
    const uint32_t in = ram_end - in_size;
    board.write(in, stream);
    // The state is four words, the last being the address of the probability area. The two counts
    // share one block: consumed at counts, produced at counts + 4.
    const uint32_t state = loader.reserve(16);
    const uint32_t counts = loader.reserve(8);
    const uint32_t area = loader.reserve(4 * words_for(settings));
    const uint32_t out = loader.reserve(out_size);
    const std::vector<uint32_t> state_words = {settings.lc, settings.lp, settings.pb, area};
    board.write_words(state, state_words);

    const uint32_t result =
        loader.call("lzma_decode_stream", {state, in, in_size, counts, out, out_size, counts + 4});

    // The decoder may only read its state. It also has to leave the 16 bytes on either side of the
    // probabilities and of the output alone, which relies on reserve keeping at least that much
    // filled RAM between blocks.
    EXPECT_EQ(board.read_words(state, 4), state_words);
    for (const uint32_t guard :
         {area - 16, area + 4 * words_for(settings), out - 16, out + out_size}) {
        EXPECT_THAT(board.read(guard, 16), Each(untouched)) << hex(guard);
    }
    return {result, board.read_words(counts, 2)[0], board.read_words(counts, 2)[1],
            board.read(out, out_size), board.read_words(area, words_for(settings))};
}

enum class Machine { host, board };

// The suite takes its test names from this text, so it has to stay a plain word.
void PrintTo(Machine machine, std::ostream* out) {
    *out << (machine == Machine::host ? "host" : "board");
}

class Decoder : public testing::TestWithParam<Machine> {
protected:
    static Outcome decode(ByteView stream, uint32_t out_size, const LzmaSettings& settings = {}) {
        return (GetParam() == Machine::host ? decode_on_host : decode_on_board)(settings, stream,
                                                                                out_size);
    }
};
INSTANTIATE_TEST_SUITE_P(On, Decoder, testing::Values(Machine::host, Machine::board),
                         testing::PrintToStringParamName());

// Pads the expected data with the fill up to the size of the buffer, so that bytes written past
// the data fail too: "ab" in a buffer of 300 demands 298 untouched bytes.
void expect_output(const Outcome& outcome, Bytes data) {
    data.resize(outcome.out.size(), untouched);
    EXPECT_EQ(outcome.out, data);
}

void expect_success(const Outcome& outcome, const Bytes& data, size_t consumed) {
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.consumed, consumed);
    EXPECT_EQ(outcome.produced, data.size());
    expect_output(outcome, data);
}

// Both counts have to be 0 after a failure, although the bytes decoded before it stay in the
// buffer.
void expect_failure(const Outcome& outcome, const Bytes& data_so_far) {
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.consumed, 0);
    EXPECT_EQ(outcome.produced, 0);
    expect_output(outcome, data_so_far);
}

std::string name_of(const LzmaSettings& settings) {
    return "lc lp pb " + testing::PrintToString(std::tie(settings.lc, settings.lp, settings.pb));
}

// Adds one symbol that is valid at this point. Lengths run from 2 to 17, or to 273 when the longer
// range is drawn. An empty output forces a literal, since a copy would have nothing to read.
void add_random_symbol(SymbolEncoder& encoder, std::mt19937& random) {
    const uint32_t length = 2 + random() % (random() % 4 == 0 ? 272 : 16);
    const uint32_t reach = 1U << random() % 20;
    switch (encoder.data().empty() ? 3 : random() % 7) {
    case 0:
        // The distance lies between 1 and the smaller of reach and the output so far. With reach 8
        // and 3 bytes of output, a draw of 13 gives 5, then 2, then distance 3, the first byte.
        encoder.match(1 + random() % reach % encoder.data().size(), length);
        break;
    case 1:
        encoder.long_rep(random() % 4, length);
        break;
    case 2:
        encoder.short_rep();
        break;
    default:
        // Bytes that are much alike keep a matched literal on its prediction for a while.
        encoder.literal(random() & (random() % 2 == 0 ? 0xff : 0x83));
    }
}

TEST_P(Decoder, UnpacksWhatLiblzmaPacksWithAnyPropertiesThatItTakes) {
    const Bytes data = sample_data(20'000);
    for (uint32_t lc = 0; lc <= 4; ++lc) {
        for (uint32_t lp = 0; lc + lp <= 4; ++lp) {
            for (uint32_t pb = 0; pb <= 4; ++pb) {
                const LzmaSettings settings = {lc, lp, pb, /*end_marker=*/(lc + lp + pb) % 2 == 0};
                SCOPED_TRACE(name_of(settings));
                const Bytes stream = compress(data, settings);
                // With a marker there are 100 spare bytes, so only the marker can end the
                // decoding. Without one the room is exact, and reaching the size has to end it.
                const uint32_t room = data.size() + (settings.end_marker ? 100 : 0);
                expect_success(decode(stream, room, settings), data, stream.size());
            }
        }
    }
}

TEST_P(Decoder, AdaptsTheRightWordsOfTheProbabilityAreaUpToTheLargestProperties) {
    for (const LzmaSettings settings :
         {LzmaSettings{0, 0, 0}, {1, 2, 2}, {8, 0, 1}, {5, 3, 3}, {8, 4, 4}}) {
        SCOPED_TRACE(name_of(settings));
        SymbolEncoder encoder(settings);
        // A fixed seed makes a failing sequence repeatable.
        std::mt19937 random(settings.lc);
        for (int i = 0; i < 20'000; ++i) {
            add_random_symbol(encoder, random);
        }
        const Outcome outcome = decode(encoder.stream(), encoder.data().size(), settings);
        expect_success(outcome, encoder.data(), encoder.stream().size());
        // Correct output alone would not show a model laid out differently in memory, so each word
        // is compared with the encoder's own.
        EXPECT_EQ(outcome.probabilities, encoder.probabilities());
    }
}

// A distance may equal the number of bytes written but not exceed it. "ab" and a match of distance
// 2 and length 3 give "ababa", the copy reading bytes that it has just written; distance 3 fails
// before it writes anything.
TEST_P(Decoder, CopiesFromAsFarBackAsTheOutputsFirstByteAndNoFurther) {
    // Each call returns a new encoder, because adding symbols changes the one they are added to.
    const auto nothing = [] { return SymbolEncoder(); };
    const auto ab = [] { return SymbolEncoder().literals("ab"); };
    const struct {
        std::string name;
        SymbolEncoder symbols;
        bool sound;
        std::string out;
    } rows[] = {
        {"from the first byte", ab().match(2, 3), true, "ababa"},
        {"over itself", ab().match(1, 273), true, "a" + std::string(274, 'b')},
        {"every rep starts at 1", ab().long_rep(3, 2).long_rep(2, 2), true, "abbbbb"},
        {"an end marker first", nothing(), true, ""},
        {"one byte too far", ab().match(3, 2), false, "ab"},
        {"negative if signed", ab().match(0x80000001, 2), false, "ab"},
        {"one short of the end marker", ab().match(0xffffffff, 2), false, "ab"},
        {"a match first", nothing().match(1, 2), false, ""},
        {"a long rep first", nothing().long_rep(0, 2), false, ""},
        {"a short rep first", nothing().short_rep(), false, ""},
    };
    for (const auto& [name, symbols, sound, out] : rows) {
        SCOPED_TRACE(name);
        // With the marker, a copy that was wrongly let through would end in success.
        const Bytes stream = SymbolEncoder(symbols).end_marker().stream();
        if (sound) {
            // The room of 300 exceeds the longest output, 275 bytes, so the end marker has to be
            // reached.
            expect_success(decode(stream, 300), bytes_of(out), stream.size());
        } else {
            expect_failure(decode(stream, 300), bytes_of(out));
        }
    }
}

TEST_P(Decoder, ReachesBackFurtherThanAnyDictionaryThatTheBuildDeclares) {
    SymbolEncoder encoder;
    encoder.literals("first.");
    // Repeating the last distance, 1, fills the output with full stops at little cost in stream
    // size. The last match then reaches back over more than 0x900000 bytes to "first", which a
    // wrong distance would not reproduce.
    while (encoder.data().size() < 0x900000) {
        encoder.long_rep(0, 273);
    }
    encoder.match(encoder.data().size(), 5);
    expect_success(decode(encoder.stream(), encoder.data().size()), encoder.data(),
                   encoder.stream().size());
}

TEST_P(Decoder, StopsAtOutSizeEvenWithinACopyAndLeavesTheRestOfTheStreamUnread) {
    SymbolEncoder encoder;
    encoder.literals("abc").match(3, 9);
    const size_t without_marker = encoder.stream().size();
    const Bytes stream = encoder.end_marker().stream();

    // With no output wanted, only the five bytes that start the range decoder are consumed.
    expect_success(decode(stream, 0), {}, 5);
    // The first three sizes end 1, 2 and 3 bytes into the nine-byte copy. The match is fully
    // decoded by then, so the bytes consumed are the same as for the whole output.
    for (const std::string out : {"abca", "abcab", "abcabc", "abcabcabcabc"}) {
        expect_success(decode(stream, out.size()), bytes_of(out), without_marker);
    }
}

TEST_P(Decoder, IgnoresTheFirstByteTheEndMarkersLengthAndWhatFollowsTheStream) {
    // A match of distance 0 is the end marker, here with a length of 100 that must not be copied.
    // The trailing 0xff bytes must not be counted as consumed.
    Bytes stream = SymbolEncoder().literals("abc").match(0, 100).stream();
    const size_t size = stream.size();
    stream[0] = 0xff;
    stream.resize(size + 8, 0xff);
    expect_success(decode(stream, 200), bytes_of("abc"), size);
}

TEST_P(Decoder, FailsOnAStreamCutAtAnyLengthHavingWrittenOnlyItsWholeSymbols) {
    // A symbol is whole if all its bits could be decoded. The byte that the encoder adds after its
    // last bit is needed only by the next symbol, or by the final normalisation.
    struct Progress {
        size_t stream_size, data_size;
    };
    std::vector<Progress> progress;
    SymbolEncoder encoder;
    std::mt19937 random(1);
    while (encoder.stream().size() < 150) {
        add_random_symbol(encoder, random);
        // Notes how long the finished stream and the output are after each symbol, which lets a
        // cut be turned into a number of whole symbols.
        progress.push_back({encoder.stream().size(), encoder.data().size()});
    }
    const Bytes data = encoder.data();
    const Bytes stream = encoder.end_marker().stream();

    for (size_t cut = 0; cut < stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        size_t at_least = 0;
        size_t at_most = 0;
        // A symbol whose finished stream fits in the cut must have been written. One that lacks a
        // single byte may have been, because that byte may not be needed for its own bits.
        for (const auto& [stream_size, data_size] : progress) {
            at_least = stream_size <= cut ? data_size : at_least;
            at_most = stream_size <= cut + 1 ? data_size : at_most;
        }
        // One byte of room too many keeps the size from ending the decoding, so even a cut after
        // the last data byte has to fail for want of the marker.
        const Outcome outcome = decode(ByteView(stream).first(cut), data.size() + 1);
        const size_t correct = std::ranges::mismatch(data, outcome.out).in1 - data.begin();
        EXPECT_GE(correct, at_least);
        // Only the matching prefix, and no more than at_most of it, is expected; beyond it the
        // buffer has to be untouched. A wrong byte or a symbol written too early therefore fails.
        expect_failure(outcome, Bytes(data.begin(), data.begin() + std::min(correct, at_most)));
    }
}

TEST_P(Decoder, FailsWithoutTheFinalNormalisationsByteThoughTheOutputIsComplete) {
    // Only some streams take their last byte after their last bit, so try several.
    SymbolEncoder encoder;
    // Counts the shortened streams that still gave the whole output. If there were none, the test
    // would not have met the case it is for.
    int complete = 0;
    for (uint8_t byte = 1; byte < 20; ++byte) {
        const ByteView stream = encoder.literal(byte * 37).stream();
        const Outcome outcome = decode(stream.first(stream.size() - 1), byte);
        EXPECT_EQ(outcome.result, 1) << int{byte};
        complete += outcome.out == encoder.data();
    }
    EXPECT_GT(complete, 0);
}

TEST_P(Decoder, ResetsTheProbabilitiesEvenForAStreamTooShortToStart) {
    // Four bytes are one short of what the range decoder starts with. Neither machine's area
    // starts out at 1024, one half on the scale of 2048, so the decoder itself must have written
    // it.
    const Outcome outcome = decode(Bytes(4), 0);
    expect_failure(outcome, {});
    EXPECT_THAT(outcome.probabilities, Each(1024));
}

}  // namespace
