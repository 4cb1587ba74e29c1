// What a user sees of make run.

#include "tests/support.h"

namespace {

using testing::HasSubstr;

TEST(Run, ShowsTheDemoKernelPrintingTheFirmwaresWords) {
    const CommandResult run = make("run");
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.output,
                HasSubstr(on_the_wire("Starting kernel at 80060000...\n\nDemo kernel: "
                                      "a0=00000002 a1=80008000 a2=8000800c a3=00000000\n")));
    EXPECT_THAT(run.output, HasSubstr("board: kernel entered"));
}

TEST(Run, SaysWhyTheKernelWasNotEnteredAndFails) {
    ASSERT_EQ(make("run").status, 0);
    const struct {
        std::string symbol;
        Bytes patch;
        std::string ending;
    } rows[] = {
        {"payload_start", {0xff}, "board: loader halted at 0x80a0"},
        {"startup", {0x00, 0x00, 0x00, 0x0d}, "board: processor fault at 0x80060000"},
    };
    for (const auto& [symbol, patch, ending] : rows) {
        Bytes wrapper = read_file(output_directory() / "loader.elf");
        const uint32_t offset = 0x10000 + Image(output_directory()).offset_of(symbol);
        std::ranges::copy(patch, wrapper.begin() + offset);
        const CommandResult run = shell(quoted(output_directory() / "obj/host/run") + " " +
                                        quoted(scratch_file("damaged.elf", wrapper)));
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.output, HasSubstr(ending));
    }
}

}  // namespace
