// Boots an image with the serial console on standard output, then says how the boot ended.

#include <iostream>

#include "emulator/firmware.h"

int main(int argc, char** argv) {
    return run_program(argc, argv, {"WRAPPER"}, [](const auto& paths) {
        Board board(linux_ram_size);
        board.uart.terminal = &std::cout;

        const Stop loader = boot(board, ElfFile(paths[0]), place_command_line(board));
        if (loader.reason != Stop::arrived) {
            std::cerr << "\nboard: " << (loader.reason == Stop::halted ? "loader " : "") << loader
                      << "; the kernel never ran\n";
            return 1;
        }
        const uint64_t instructions = board.instructions();
        const Stop kernel = run_kernel(board);
        std::cerr << "\nboard: kernel entered after " << instructions << " instructions; then "
                  << kernel << '\n';
        return 0;
    });
}
