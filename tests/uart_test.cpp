// uart_write_char and console_write, on the board.

#include <deque>

#include "tests/support.h"

namespace {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::IsEmpty;

class Console : public testing::Test {
protected:
    Console() {
        record(loader.board, accesses, [](const Event& event) { return event.target >= ram_end; });
    }

    static Event store(uint32_t word) { return {Event::store, 0xb8020000, word, 4}; }

    const Event poll = {Event::load, 0xb8020014, 0, 4};
    Routines loader;
    std::vector<Event> accesses;  // all that are not to RAM
};

TEST_F(Console, WaitsForBit0x20AloneBeforeAndAfterStoringTheWholeWord) {
    std::deque<uint32_t> statuses = {0x1f, ~0x20U, 0x20, 0x40, 0x60};
    loader.board.uart.line_status = [&] {
        const uint32_t status = statuses.empty() ? 0x20 : statuses.front();
        if (!statuses.empty()) {
            statuses.pop_front();
        }
        return status;
    };
    loader.call("uart_write_char", {0x12345641});
    EXPECT_THAT(accesses, ElementsAre(poll, poll, poll, store(0x12345641), poll, poll));
}

TEST_F(Console, SignExtendsEachByteAndTreatsTheAddedReturnLikeAnyOther) {
    loader.call("console_write", {0, loader.place("\x80\n"), 2});
    EXPECT_THAT(accesses, ElementsAre(poll, store(0xffffff80), poll, poll, store('\n'), poll, poll,
                                      store('\r'), poll));
}

TEST_F(Console, SendsExactlyTheLengthGivenWithAReturnAfterEachLineFeed) {
    const struct {
        std::string buffer;
        uint32_t length;
        std::string wire;
    } rows[] = {
        {"A", 1, "A"},
        {"abc", 2, "ab"},
        {"\n", 1, "\n\r"},
        {"a\n\nb", 4, "a\n\r\n\rb"},
        {"\r\n", 2, "\r\n\r"},
        {"\0\0"s, 2, "\0\0"s},
        {"a\0\xff"s, 3, "a\0\xff"s},
    };
    for (const auto& [buffer, length, wire] : rows) {
        loader.board.uart.sent.clear();
        loader.call("console_write", {0xffffffff, loader.place(buffer), length});
        EXPECT_EQ(loader.board.uart.sent, wire);
    }
}

TEST_F(Console, TouchesNothingForALoneNulOrALengthBelowOne) {
    loader.call("console_write", {0, loader.place(""), 1});
    constexpr uint32_t no_memory = 0x8f000000;
    for (const uint32_t length : {0, -1, INT32_MIN}) {
        loader.call("console_write", {0, no_memory, length});
    }
    EXPECT_THAT(accesses, IsEmpty());
}

}  // namespace
