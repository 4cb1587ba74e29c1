#include "console/console.h"

namespace {

void reverse(char* first, char* end) {
    while (first < --end) {
        const char held = *first;
        *first++ = *end;
        *end = held;
    }
}

}  // namespace

// Division yields the last digit first, so the field is built backwards and then turned round.
int32_t format_number(char* buf, uint32_t value, uint32_t base, int32_t negative, int32_t width,
                      int32_t left, char pad, int32_t upper) {
    int32_t length = 0;
    const char ten = upper ? 'A' : 'a';
    do {
        const uint32_t digit = value % base;
        value /= base;
        buf[length++] = digit + (digit < 10 ? '0' : ten - 10);
    } while (value != 0);

    if (negative) {
        while (!left && pad == '0' && length + 1 < width) {
            buf[length++] = '0';
        }
        buf[length++] = '-';
    }
    const int32_t number_length = length;
    while (length < width) {
        buf[length++] = left ? ' ' : pad;
    }
    reverse(buf, buf + (left ? number_length : length));
    return length;
}
