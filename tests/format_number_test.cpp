// format_number, on the board.

#include "tests/support.h"

namespace {

// A width that is negative, even INT32_MIN, or smaller than the text adds no padding and cuts
// nothing off. Zeros go between sign and digits, as in "-00123", other padding goes before the
// sign, and a field set to the left is filled with blanks even if the pad is '0'.
TEST(FormatNumber, WritesTheFieldAndNothingBesideIt) {
    const struct {
        uint32_t value, base, negative;
        int32_t width;
        uint32_t left, pad, upper;
        std::string field;
    } rows[] = {
        {0, 10, 0, 0, 0, ' ', 0, "0"},
        {0, 16, 0, 5, 0, '0', 0, "00000"},
        {123, 10, 0, -5, 0, ' ', 0, "123"},
        {123, 10, 0, 6, 0, '*', 0, "***123"},
        {123, 10, 1, 6, 0, ' ', 0, "  -123"},
        {123, 10, 1, 6, 0, '0', 0, "-00123"},
        {123, 10, 1, 4, 0, '0', 0, "-123"},
        {123, 10, 1, INT32_MIN, 0, '0', 0, "-123"},
        {123, 10, 1, 6, 1, '0', 0, "-123  "},
        {12345, 10, 1, 2, 1, ' ', 0, "-12345"},
        {4294967295, 10, 0, 0, 0, ' ', 0, "4294967295"},
        {4294967295, 2, 1, 0, 0, ' ', 0, "-" + std::string(32, '1')},
        {511, 8, 0, 0, 0, ' ', 0, "777"},
        {0x9af0, 16, 0, 0, 0, ' ', 0, "9af0"},
        // Any bit sets a flag.
        {0x9af0, 16, 0x100, 6, 0x80000000, '0', 0x10000, "-9AF0 "},
    };
    Routines loader;
    for (const auto& [value, base, negative, width, left, pad, upper, field] : rows) {
        // The longest field, a sign and 32 binary digits, takes 33 bytes, so the four bytes
        // checked after it are still inside the 40.
        const uint32_t buffer = loader.reserve(40);
        EXPECT_EQ(loader.call("format_number", {buffer, value, base, negative,
                                                static_cast<uint32_t>(width), left, pad, upper}),
                  field.size())
            << field;

        const std::string beside(4, static_cast<char>(Board::ram_fill));
        // The four bytes on each side have to keep the RAM fill, so a terminating NUL would fail
        // as well.
        const Bytes written = loader.board.read(buffer - 4, field.size() + 8);
        EXPECT_EQ(std::string(written.begin(), written.end()),
                  std::string(beside).append(field).append(beside));
    }
}

}  // namespace
