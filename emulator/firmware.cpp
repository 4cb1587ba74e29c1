#include "emulator/firmware.h"

#include "boot/memory_map.h"

namespace {

// Above a kernel's exception vectors, below all that the loader uses.
constexpr uint32_t firmware_data = Board::ram_start + 0x8000;
static_assert(firmware_data + 0x1000 <= LOAD_ADDRESS,
              "the kernel would overwrite its command line");

// Without a timer, Linux falls silent well within this.
constexpr uint64_t kernel_limit = 200'000'000;

}  // namespace

ArgumentWords place_command_line(Board& board, const std::string& command_line) {
    constexpr uint32_t argc = 2;
    constexpr uint32_t argv = firmware_data;
    constexpr uint32_t environment = argv + 4 * (argc + 1);
    constexpr uint32_t strings = environment + 4;

    const std::string name = std::string("kernel") + '\0';
    const std::string text = name + command_line + '\0';
    board.write(strings, Bytes(text.begin(), text.end()));
    board.write_words(argv, {strings, strings + static_cast<uint32_t>(name.size()), 0});
    board.write_words(environment, {0});
    return {argc, argv, environment, 0};
}

Stop boot(Board& board, const ElfFile& wrapper, const ArgumentWords& words) {
    board.load(wrapper);
    board.set_arguments(words);
    return board.run(wrapper.entry(), LOAD_ADDRESS);
}

Stop run_kernel(Board& board) {
    return board.run(LOAD_ADDRESS, std::nullopt, kernel_limit);
}
