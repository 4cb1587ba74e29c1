// Whole boots of the delivered wrapper, from the firmware's jump to the kernel or the halt.

#include "emulator/firmware.h"
#include "tests/support.h"
#include "tests/symbol_encoder.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

std::string transcript(const std::string& ending) {
    return on_the_wire(
        "\n\nQuorvel kernel loader for AR7XXX/AR9XXX\nSelf-decompressing LZMA boot image\n" +
        ending);
}

std::string success() {
    return transcript("Decompressing kernel... done!\nStarting kernel at 80060000...\n\n");
}

void expect_entry(Board& board, const Stop& stop, const Bytes& kernel) {
    ASSERT_THAT(stop, Stopped(Stop::arrived));
    EXPECT_EQ(board.uart.sent, success());
    EXPECT_EQ(board.read(load_address, kernel.size()), kernel);
    EXPECT_EQ(board.arguments(), firmware_words);
}

const Bytes& small_kernel() {
    static const Bytes kernel = sample_data(3001);
    return kernel;
}

const Image& small_image() {
    static const Image image = build_image(small_kernel());
    return image;
}

// Readies the board to start the small image. `patch` goes over the payload from `offset`, as
// damage in the flash would.
void load_small_image(Board& board, uint32_t offset = 0, const Bytes& patch = {}) {
    board.load(small_image().wrapper);
    board.write(load_address + small_image().offset_of("payload_start") + offset, patch);
    board.set_arguments(firmware_words);
}

constexpr uint32_t interrupts_on = 1;  // in Status

// A boot of the small image that is watched once start-up is done.
struct WatchedBoot {
    explicit WatchedBoot(uint32_t offset = 0, const Bytes& patch = {}) {
        load_small_image(board, offset, patch);
        board.set_status(interrupts_on);
        record(board, events, [this](const Event& event) {
            const bool to_kernel = event.kind == Event::store && event.target < link_address;
            if (is_cache_or_sync(event)) {
                sent_at_cache_operation = board.uart.sent;
            }
            return to_kernel || is_cache_or_sync(event);
        });
        EXPECT_THAT(board.run(load_address, image["boot_main"]), Stopped(Stop::arrived));
        events.clear();
        stop = board.run(image["boot_main"], load_address, 10'000'000);
    }

    // What followed the last store to the kernel area.
    std::vector<Event> closing_events() const {
        const auto last_store = std::find_if_not(events.rbegin(), events.rend(), is_cache_or_sync);
        return {last_store.base(), events.end()};
    }

    const Image& image = small_image();
    Board board;
    std::vector<Event> events;  // stores below the loader, and cache operations
    std::string sent_at_cache_operation;
    Stop stop = {};
};

Bytes little_endian(uint32_t word) {
    return {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
            static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
}

enum HeaderOffset { properties = 0, dictionary_size = 1, size_low = 5, size_high = 9, stream = 13 };

TEST(Boot, WritesTheKernelThenMaintainsExactlyItsLinesThenCallsIt) {
    WatchedBoot boot;
    expect_entry(boot.board, boot.stop, small_kernel());

    const uint32_t size = small_kernel().size();
    const std::vector<Event> pass = cache_pass(load_address, load_address + size);
    EXPECT_THAT(boot.closing_events(), ElementsAreArray(pass));
    ASSERT_EQ(boot.events.size(), size + pass.size());
    for (uint32_t i = 0; i < size; ++i) {
        ASSERT_EQ(boot.events[i].target, load_address + i);
    }
    EXPECT_EQ(boot.sent_at_cache_operation, transcript("Decompressing kernel... done!\n"));

    const uint32_t stack_top = boot.image["loader_data"] + 32 + 8192;
    EXPECT_THAT(boot.board.read_words(boot.image["loader_data"], 8),
                ElementsAre(load_address, size, boot.image.payload().size() - 13,
                            boot.image["payload_start"] + 13, 1, 2, 2, stack_top));
}

TEST(Boot, UnpacksTheLargestKernelRightUpToTheRunningLoader) {
    const Bytes piece = sample_data(100'000);
    Bytes kernel;
    while (kernel.size() < largest_kernel) {
        kernel.insert(kernel.end(), piece.begin(), piece.end());
    }
    kernel.resize(largest_kernel);

    const Image image = build_image(kernel);
    Board board;
    expect_entry(board, boot(board, image.wrapper, firmware_words), kernel);
    EXPECT_EQ(board.read(link_address, image.raw.size()), image.raw);
}

TEST(Boot, UnpacksToTheLoadAddressAlsoWhenStartedAtTheLinkAddress) {
    Board board;
    board.write(link_address, small_image().wrapper.segments().at(0).bytes);
    board.set_arguments(firmware_words);
    expect_entry(board, board.run(link_address, load_address), small_kernel());
}

TEST(Boot, GoesByTheLowSizeWordAloneWhateverTheStreamHolds) {
    const Bytes& kernel = small_kernel();
    const Bytes early_marker = SymbolEncoder().literals("short").end_marker().stream();
    const struct {
        std::string name;
        uint32_t offset;
        Bytes patch;
        uint32_t declared;
        Bytes unpacked;
    } rows[] = {
        {"high size word", size_high, little_endian(0xffffffff), 3001, kernel},
        {"no dictionary", dictionary_size, little_endian(0), 3001, kernel},
        {"huge dictionary", dictionary_size, little_endian(0xffffffff), 3001, kernel},
        {"longer stream", size_low, little_endian(1), 1, {kernel[0]}},
        {"early end marker", stream, early_marker, 3001, bytes_of("short")},
    };
    for (const auto& [name, offset, patch, declared, unpacked] : rows) {
        SCOPED_TRACE(name);
        WatchedBoot boot(offset, patch);
        expect_entry(boot.board, boot.stop, unpacked);
        const std::vector<Event> pass = cache_pass(load_address, load_address + declared);
        EXPECT_EQ(boot.closing_events(), pass);
        EXPECT_EQ(boot.events.size(), unpacked.size() + pass.size());
    }
}

TEST(Boot, HasRoomAboveTheStackForTheLargestProperties) {
    constexpr LzmaSettings largest = {8, 4, 4};
    const Bytes payload =
        make_payload(SymbolEncoder(largest).literals("\xff\xfe\xff").stream(), 3, largest);
    Board board;
    load_small_image(board, 0, payload);
    expect_entry(board, board.run(load_address, load_address), {0xff, 0xfe, 0xff});
}

// The halt is a branch to itself with interrupts off, so nothing can follow the last line.
void expect_halt(const WatchedBoot& boot, const std::string& reason) {
    EXPECT_THAT(boot.stop, Stopped(Stop::halted));
    EXPECT_EQ(boot.board.read_words(boot.stop.address + 4, 1)[0], 0) << "the delay slot";
    EXPECT_EQ(boot.board.status() & interrupts_on, 0);
    EXPECT_EQ(boot.board.uart.sent, transcript(reason + "\nSystem halted!\n"));
    EXPECT_TRUE(std::ranges::none_of(boot.events, is_cache_or_sync));
}

TEST(Boot, RefusesBadPropertiesAndSizesThatDoNotFitBeforeItDecodesAnything) {
    const std::pair<uint32_t, Bytes> patches[] = {
        {properties, {225}},
        {properties, {255}},
        {size_low, little_endian(0)},
        {size_low, little_endian(largest_kernel + 1)},
        {size_low, little_endian(0x80000000)},
        {size_low, little_endian(0xffffffff)},
    };
    for (const auto& [offset, patch] : patches) {
        SCOPED_TRACE(testing::PrintToString(patch));
        const WatchedBoot boot(offset, patch);
        expect_halt(boot, "Incorrect LZMA stream properties!\n");
        EXPECT_THAT(boot.events, IsEmpty());
        EXPECT_THAT(boot.board.read_words(boot.image["loader_data"] + 8, 6),
                    ElementsAre(boot.image.payload().size() - 13, boot.image["payload_start"] + 13,
                                0, 0, 0, 0));
    }
}

TEST(Boot, ReportsADataErrorForAStreamThatRunsOutOrReachesBackTooFar) {
    const std::string reason = "Decompressing kernel... failed, data error!\n";
    expect_halt(WatchedBoot(size_low, little_endian(100'000)), reason);
    expect_halt(WatchedBoot(stream, SymbolEncoder().literals("ab").match(3, 2).stream()), reason);
}

TEST(Boot, StopsSilentlyIfTheKernelReturns) {
    const Bytes return_at_once = {0x03, 0xe0, 0x00, 0x08, 0, 0, 0, 0};
    Board board;
    expect_entry(board, boot(board, build_image(return_at_once).wrapper, firmware_words),
                 return_at_once);
    EXPECT_THAT(run_kernel(board), Stopped(Stop::halted));
    EXPECT_EQ(board.uart.sent, success());
}

TEST(BoardHook, IsCalledWithTheFirmwaresWordsBeforeAnythingIsPrinted) {
    Board board;
    load_small_image(board);
    ASSERT_THAT(board.run(load_address, small_image()["board_setup_hook"]), Stopped(Stop::arrived));
    EXPECT_EQ(board.arguments(), firmware_words);
    EXPECT_EQ(board.uart.sent, "");
}

TEST(BoardHook, MayPrintAndClobberTheWordsWithoutTheKernelNoticing) {
    const SourceCopy sources("ported");
    write_file(sources.root / "boot/board_hook.cpp", bytes_of(R"(
        #include "boot/boot.h"
        #include "console/console.h"
        void board_setup_hook(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
            console_printf("hook %x %x %x %x", a0, a1, a2, a3);
            volatile uint32_t* homes[] = {&a0, &a1, &a2, &a3};
            for (volatile uint32_t* home : homes) {
                *home = 1;
            }
            asm volatile("li $4, 1; li $5, 1; li $6, 1; li $7, 1" : : : "$4", "$5", "$6", "$7");
        })"));
    const CommandResult build = sources.make();
    ASSERT_EQ(build.status, 0) << build.output;

    Board board;
    ASSERT_THAT(boot(board, Image(sources.root / "build").wrapper, firmware_words),
                Stopped(Stop::arrived));
    EXPECT_EQ(board.uart.sent, "hook 0 ffffffff 80008000 12345678" + success());
    EXPECT_EQ(board.arguments(), firmware_words);
}

TEST(Linux, BootsAndPrintsTheCommandLineThatTheFirmwarePassed) {
    const char* kernel = std::getenv("TEST_KERNEL");
    if (kernel == nullptr || *kernel == '\0') {
        GTEST_SKIP() << "needs a kernel for this SoC family: make test TEST_KERNEL=vmlinux.bin";
    }
    const CommandResult build = make_with_kernel(kernel);
    ASSERT_EQ(build.status, 0) << build.output;

    Board board(linux_ram_size);
    const std::string command_line = "console=ttyS0,115200 passed=by-the-firmware";
    ASSERT_THAT(
        boot(board, Image(output_directory()).wrapper, place_command_line(board, command_line)),
        Stopped(Stop::arrived));
    const Bytes bytes = read_file(kernel);
    EXPECT_EQ(board.read(load_address, bytes.size()), bytes);

    run_kernel(board);
    EXPECT_THAT(board.uart.sent, StartsWith(success()));
    EXPECT_THAT(board.uart.sent, HasSubstr("Linux version "));
    EXPECT_THAT(board.uart.sent, HasSubstr("Kernel command line: " + command_line));
}

}  // namespace
