// The emulated board always comes to an end, and knows which.

#include "tests/support.h"

namespace {

TEST(Board, TellsHaltsFaultsAndRunawaysApart) {
    constexpr uint32_t nop = 0;
    const struct {
        std::string name;
        std::vector<uint32_t> code;
        std::string ending;
    } rows[] = {
        {"b .", {nop, 0x1000ffff, nop}, "halted at 0x80060004"},
        {"wait", {0x42000020}, "halted at 0x80060000"},
        {"a longer loop", {nop, 0x1000fffe, nop}, "limit reached at 0x80060000"},
        {"break", {0x0000000d}, "processor fault at 0x80060000"},
        {"lw beyond RAM", {0x3c088f00, 0x8d080000}, "no memory at 0x8f000000"},
        {"jr beyond RAM", {0x3c088f00, 0x01000008, nop}, "no memory at 0x8f000000"},
        {"jr zero", {0x00000008, nop}, "processor fault"},
    };
    for (const auto& [name, code, ending] : rows) {
        Board board;
        board.write_words(load_address, code);
        EXPECT_THAT(testing::PrintToString(board.run(load_address, std::nullopt, 1000)),
                    testing::HasSubstr(ending))
            << name;
    }
}

TEST(Board, CountsEachInstructionThatRuns) {
    Board board;
    // li t0, 10; again: addiu t0, -1; bnez t0, again; nop; b next; nop; next:
    board.write_words(load_address, {0x2408000a, 0x2508ffff, 0x1500fffe, 0, 0x10000001, 0});
    EXPECT_THAT(board.run(load_address, load_address + 24), Stopped(Stop::arrived));
    EXPECT_EQ(board.instructions(), 1 + 10 * 3 + 2);
}

}  // namespace
