// The SoC's 16550-compatible UART, transmit side only. Speed and format stay as the boot firmware
// set them.
#pragma once

#include <stdint.h>

namespace uart {

// The registers lie four bytes apart and take only 32-bit accesses.
constexpr uint32_t base = 0xb8020000;  // uncached
constexpr uint32_t transmit_holding = base + 0x00;
constexpr uint32_t line_status = base + 0x14;

constexpr uint32_t transmit_holding_empty = 0x20;  // in line_status

}  // namespace uart

// Stores the whole word, of which the UART sends the low byte. It waits for the holding register
// to be empty before and after, for as long as that takes.
extern "C" void uart_write_char(int32_t c);
