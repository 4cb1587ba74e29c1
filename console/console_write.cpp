#include "console/console.h"
#include "console/uart.h"

void console_write(void* /*context*/, const char* buf, int32_t len) {
    if (len == 1 && *buf == '\0') {
        return;
    }
    for (; len > 0; --len, ++buf) {
        uart_write_char(static_cast<signed char>(*buf));
        if (*buf == '\n') {
            uart_write_char('\r');
        }
    }
}
