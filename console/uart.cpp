#include "console/uart.h"

namespace {

[[gnu::always_inline]] inline volatile uint32_t& uart_register(uint32_t address) {
    return *reinterpret_cast<volatile uint32_t*>(address);
}

[[gnu::always_inline]] inline void wait_until_empty() {
    while ((uart_register(uart::line_status) & uart::transmit_holding_empty) == 0) {
    }
}

}  // namespace

void uart_write_char(int32_t c) {
    wait_until_empty();
    uart_register(uart::transmit_holding) = c;
    // What comes next may be a kernel that resets the UART.
    wait_until_empty();
}
