// The format engine. console.h describes the language.

#include "console/console.h"
#include "console/stop.h"

static_assert(sizeof(va_list) == sizeof(uint32_t*), "lp_Print's callers may pass a plain address");

namespace {

// The most that goes out in one piece, be it a field or a run of literal text.
constexpr int32_t longest_piece = 256;

// These open the image's read-only data.
[[gnu::section(".rodata.console_texts")]] constexpr struct {
    alignas(4) char end_of_format = '\0';
    alignas(4) char fatal[25] = "fatal error in lp_Print!";
} texts;

// What stands between a "%" and its conversion character.
struct Layout {
    bool left;
    char pad;
    int32_t width;
};

void send(const char* piece, int32_t length) {
    console_write(nullptr, piece, length);
}

void require_fit(int32_t length) {
    if (length > longest_piece) {
        send(texts.fatal, sizeof texts.fatal - 1);
        stop();
    }
}

// The number of characters before the first `stop` or NUL.
int32_t span(const char* text, char stop) {
    int32_t length = 0;
    while (text[length] != '\0' && text[length] != stop) {
        ++length;
    }
    return length;
}

bool is_digit(char c) {
    return static_cast<uint32_t>(c - '0') < 10;
}

[[gnu::always_inline]] inline bool skip(const char*& fmt, char wanted) {
    if (*fmt != wanted) {
        return false;
    }
    ++fmt;
    return true;
}

Layout read_layout(const char*& fmt) {
    skip(fmt, 'l');
    const bool left = skip(fmt, '-');
    const char pad = skip(fmt, '0') ? '0' : ' ';
    int32_t width = 0;
    for (; is_digit(*fmt); ++fmt) {
        // Too wide is too wide: further digits could only overflow into a width that fits.
        if (width <= longest_piece) {
            width = width * 10 + (*fmt - '0');
        }
    }
    if (skip(fmt, '.')) {
        while (is_digit(*fmt)) {
            ++fmt;
        }
    }
    return {left, pad, width};
}

char lower_case(char letter) {
    return letter | ('a' - 'A');
}

// 0 if the conversion is not a numeric one.
uint32_t base_of(char conversion) {
    const char letter = lower_case(conversion);
    if (letter == 'x') {
        return 16;
    }
    if (letter == 'd' || letter == 'u') {
        return 10;
    }
    if (letter == 'o') {
        return 8;
    }
    return conversion == 'b' ? 2 : 0;
}

int32_t number_field(char* field, uint32_t word, uint32_t base, char conversion,
                     const Layout& layout) {
    require_fit(layout.width);
    const bool negative = lower_case(conversion) == 'd' && static_cast<int32_t>(word) < 0;
    return format_number(field, negative ? -word : word, base, negative, layout.width, layout.left,
                         layout.pad, conversion == 'X');
}

int32_t text_field(char* field, uint32_t word, char conversion, const Layout& layout) {
    const char character = static_cast<char>(word);
    const char* text = conversion == 'c' ? &character : reinterpret_cast<const char*>(word);
    const int32_t text_length = conversion == 'c' ? 1 : span(text, '\0');

    const int32_t length = text_length > layout.width ? text_length : layout.width;
    require_fit(length);
    const int32_t indent = layout.left ? 0 : length - text_length;
    for (int32_t i = 0; i < length; ++i) {
        field[i] = ' ';
    }
    for (int32_t i = 0; i < text_length; ++i) {
        field[indent + i] = text[i];
    }
    return length;
}

}  // namespace

void lp_Print(const char* fmt, va_list args) {
    char field[longest_piece];
    for (;;) {
        const int32_t run = span(fmt, '%');
        require_fit(run);
        send(fmt, run);
        fmt += run;
        if (!skip(fmt, '%')) {
            break;
        }

        const Layout layout = read_layout(fmt);
        const char conversion = *fmt;
        if (conversion == '\0') {
            continue;
        }
        if (const uint32_t base = base_of(conversion)) {
            send(field, number_field(field, va_arg(args, uint32_t), base, conversion, layout));
        } else if (conversion == 'c' || conversion == 's') {
            send(field, text_field(field, va_arg(args, uint32_t), conversion, layout));
        } else {
            send(fmt, 1);
        }
        ++fmt;
    }
    send(&texts.end_of_format, 1);
}

void console_printf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    lp_Print(fmt, args);
    va_end(args);
}
