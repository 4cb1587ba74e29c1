// Text on the serial console. Every routine returns only when the UART has taken its last
// character; none keeps any state.
#pragma once

#include <stdarg.h>
#include <stdint.h>

extern "C" {

// Prints `fmt`, with one 32-bit argument word for each conversion:
//
//   % [l] [-] [0] [width] [.digits] conversion
//
//   b  o O  u U  x X    unsigned, in base 2, 8, 10 or 16 (only X has capital digits)
//   d D                 signed, in base 10
//   c  s                a character, a string; padded with blanks even after "0"
//
// "-" adjusts to the left. The "l" and the precision do nothing. Any other character in the
// conversion's place is printed itself and takes no word. A field or a run of literal text that is
// longer than 256 characters prints "fatal error in lp_Print!" in its place and halts.
void console_printf(const char* fmt, ...);

// The same, given the address of the first argument word, which is all that an O32 va_list is.
void lp_Print(const char* fmt, va_list args);

// Writes `value` in `base` (2 or more) to `buf`, with no NUL after it, and returns its length:
// the digits and the sign, or `width` if that is more. The flags are set when not 0. `pad` goes
// before the number, or after its sign if it is "0"; with `left`, blanks follow the number instead.
int32_t format_number(char* buf, uint32_t value, uint32_t base, int32_t negative, int32_t width,
                      int32_t left, char pad, int32_t upper);

// Sends `len` bytes, with a carriage return after each line feed. One NUL byte on its own marks
// the end of a format and is not sent. `context` is not used.
void console_write(void* context, const char* buf, int32_t len);
}
