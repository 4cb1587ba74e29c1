// cache_sync_range, on the board.

#include "tests/support.h"

namespace {

TEST(CacheSyncRange, MaintainsExactlyTheLinesThatHoldTheRangeAndDoesNothingElse) {
    const struct {
        uint32_t start, size;
        uint32_t first_line, lines;
    } rows[] = {
        {0x80060000, 32, 0x80060000, 1}, {0x80060000, 33, 0x80060000, 2},
        {0x8006001f, 1, 0x80060000, 1},  {0x8006001f, 2, 0x80060000, 2},
        {0x80060024, 8, 0x80060020, 1},  {0x9fffffc1, 63, 0x9fffffc0, 2},
        {0x80060000, 0, 0, 0},           {0x80060004, 0, 0, 0},
    };
    // Lines are 32 bytes long: two bytes from 0x8006001f touch the lines at 0x80060000 and
    // 0x80060020, and a size of 0 touches none.
    for (const auto& [start, size, first_line, lines] : rows) {
        Routines loader;
        std::vector<Event> events;
        // The filter accepts each event, so anything recorded beside the expected cache pass makes
        // the comparison fail.
        record(loader.board, events, [](const Event&) { return true; });
        EXPECT_THAT(loader.run("cache_sync_range", {start, size}, 1000), Stopped(Stop::arrived));
        EXPECT_EQ(events, cache_pass(first_line, first_line + 32 * lines))
            << size << " bytes at " << hex(start);
    }
}

}  // namespace
