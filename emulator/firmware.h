// The stand-in for the boot firmware.
#pragma once

#include "emulator/board.h"

// Linux takes the board to have this much, and uses the top of it at once.
constexpr uint32_t linux_ram_size = 256 << 20;

// Lays out a command line below the load address and returns the words that describe it to a
// Linux kernel: argument count, argument vector, empty environment, and 0.
ArgumentWords place_command_line(Board& board,
                                 const std::string& command_line = "console=ttyS0,115200");

// Loads the wrapper by its program header and runs it from its entry point with the four words.
// Stop::arrived means that the kernel is about to run its first instruction.
Stop boot(Board& board, const ElfFile& wrapper, const ArgumentWords& words);

// After such an arrival, lets the kernel run for long enough to say what it has to say.
Stop run_kernel(Board& board);
