// Boots an image up to the kernel's first instruction and says what that took.

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "boot/memory_map.h"
#include "emulator/firmware.h"

int main(int argc, char** argv) {
    return run_program(argc, argv, {"WRAPPER", "LINKED", "KERNEL"}, [](const auto& paths) {
        const ElfFile linked(paths[1]);
        const Bytes kernel = read_file(paths[2]);
        const uint32_t stack_top = linked.symbol("stack_top");

        // The stack pointer, not the lowest word written: a frame counts even where it lies unused.
        Board board(linux_ram_size);
        uint32_t lowest = stack_top;
        board.set(Register::sp, stack_top);
        board.on_block([&] { lowest = std::min(lowest, board.get(Register::sp)); });

        const Stop stop = boot(board, ElfFile(paths[0]), place_command_line(board));
        if (stop.reason != Stop::arrived || board.read(LOAD_ADDRESS, kernel.size()) != kernel) {
            std::ostringstream message;
            message << paths[2] << ": was not unpacked and entered (" << stop << "); try make run";
            throw std::runtime_error(message.str());
        }

        const auto instructions = static_cast<double>(board.instructions());
        std::printf("instructions %12.0f  from startup to the kernel's entry\n", instructions);
        std::printf("per byte     %12.2f  of %zu unpacked\n", instructions / kernel.size(),
                    kernel.size());
        std::printf("code         %12u  bytes\n", linked.section(".text").size);
        std::printf("stack        %12u  bytes at the deepest\n", stack_top - lowest);
        return 0;
    });
}
