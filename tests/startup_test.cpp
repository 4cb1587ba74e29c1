// From the image's first instruction to boot_main's.

#include "tests/support.h"

namespace {

using testing::ElementsAreArray;

class Startup : public testing::Test {
protected:
    // Runs the image from `address`, with everything that it does going into `events`.
    void start_at(uint32_t address) {
        board.write(address, image.wrapper.segments().at(0).bytes);
        board.set_arguments(firmware_words);
        record(board, events, [](const Event&) { return true; });
        ASSERT_THAT(board.run(address, image["boot_main"], 1'000'000), Stopped(Stop::arrived));
    }

    static std::vector<Event> cp0_set_up(uint32_t status) {
        enum { count = 9, compare = 11, cp0_status = 12, cause = 13, watch_lo = 18, watch_hi = 19 };
        return {{Event::cp0_write, watch_lo, 0},
                {Event::cp0_write, watch_hi, 0},
                {Event::cp0_write, cause, 0},
                {Event::cp0_read, cp0_status},
                {Event::cp0_write, cp0_status, status},
                {Event::ehb},
                {Event::cp0_write, count, 0},
                {Event::cp0_write, compare, 0},
                {Event::ehb}};
    }

    // The whole of a start from `address`: anything more, less or out of order fails.
    void expect_start(uint32_t address, const std::vector<Event>& move) {
        board.set_status(0);
        start_at(address);

        std::vector<Event> expected = cp0_set_up(0x10000000);
        expected.insert(expected.end(), move.begin(), move.end());
        for (uint32_t offset = 0; offset < 32; offset += 4) {
            expected.push_back({Event::store, loader_data + offset, 0, 4});
        }
        EXPECT_THAT(events, ElementsAreArray(expected));

        EXPECT_EQ(board.read(link_address, image.raw.size()), image.raw);
        EXPECT_EQ(board.get(Register::ra), address + 0x44);
        EXPECT_EQ(board.get(Register::sp), loader_data + 32 + 8192 - 16);
        EXPECT_EQ(board.arguments(), firmware_words);
    }

    const Image& image = demo_image();
    const uint32_t loader_data = image["loader_data"];
    Board board;
    std::vector<Event> events;
};

class StartupElsewhere : public Startup, public testing::WithParamInterface<uint32_t> {};

TEST_P(StartupElsewhere, CopiesTheImageAreaThenMaintainsItsLinesThenSyncsOnce) {
    const uint32_t source = GetParam();
    board.write(source, image.raw);

    std::vector<Event> move;
    for (uint32_t offset = 0; offset < loader_data - link_address; offset += 4) {
        const uint32_t word = board.read_words(source + offset, 1)[0];
        move.push_back({Event::load, source + offset, 0, 4});
        move.push_back({Event::store, link_address + offset, word, 4});
    }
    std::ranges::copy(cache_pass(link_address, loader_data), std::back_inserter(move));
    move.push_back({Event::sync});

    expect_start(source, move);
}

INSTANTIATE_TEST_SUITE_P(BelowAndAboveTheLinkAddress, StartupElsewhere,
                         testing::Values(load_address, 0x81000004));

TEST_F(Startup, NeitherCopiesNorTouchesTheCachesAtTheLinkAddress) {
    expect_start(link_address, {});
}

TEST_F(Startup, SetsCu0ClearsTheModeBitsAndKeepsTheRestOfStatus) {
    const std::pair<uint32_t, uint32_t> rows[] = {
        {0x00400004, 0x10400000}, {0x0000ff13, 0x1000ff00}, {0xffffffff, 0xffffffe0}};
    for (const auto& [before, after] : rows) {
        SCOPED_TRACE(hex(before));
        events.clear();
        board.set_status(before);
        start_at(link_address);

        const std::vector<Event> expected = cp0_set_up(after);
        events.resize(expected.size());
        EXPECT_THAT(events, ElementsAreArray(expected));
    }
}

}  // namespace
