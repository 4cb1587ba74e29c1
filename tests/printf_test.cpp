// console_printf and lp_Print, on the board.

#include <variant>

#include "tests/support.h"

namespace {

using namespace std::string_literals;

// A string is placed in RAM and passed by its address.
using Argument = std::variant<int64_t, std::string>;

struct Row {
    std::string format;
    std::vector<Argument> arguments;
    std::string text;
};

Stop print(Routines& loader, const Row& row) {
    std::vector<uint32_t> words = {loader.place(row.format)};
    for (const Argument& argument : row.arguments) {
        const auto* text = std::get_if<std::string>(&argument);
        words.push_back(text ? loader.place(*text) : std::get<int64_t>(argument));
    }
    return loader.run("console_printf", words);
}

void expect_rows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        Routines loader;
        EXPECT_THAT(print(loader, row), Stopped(Stop::arrived));
        EXPECT_EQ(loader.board.uart.sent, on_the_wire(row.text));
    }
}

std::string times(size_t count, char c) {
    return std::string(count, c);
}

TEST(Printf, ConvertsNumbers) {
    expect_rows({
        {"%d|%5d|%-5d|%05d|%-05d", {-123, -123, -123, -123, -123}, "-123| -123|-123 |-0123|-123 "},
        {"%d|%5d|%-5d|%05d|%-05d", {123, 123, 123, 123, 123}, "123|  123|123  |00123|123  "},
        {"%u|%U|%D|%o|%O|%b",
         {-1, -2, -7, -1, 8, 5},
         "4294967295|4294967294|-7|37777777777|10|101"},
        {"%x|%X|%08x|%x", {0xbeef, 0xbeef, 0x80060000, 0}, "beef|BEEF|80060000|0"},
        {"%d|%d|%2d", {INT32_MAX, INT32_MIN, -12345}, "2147483647|-2147483648|-12345"},
    });
}

TEST(Printf, ConvertsCharactersAndStrings) {
    expect_rows({
        {"%c|%3c|%-3c|%03c|%0c", {'A', 'B', 'C', 'D', 'E'}, "A|  B|C  |  D|E"},
        {"%c%c%c", {0x4144, 0xe9, '\n'}, "D\xe9\n"},
        {"%c|%2c|%-2c", {0, 0, 0}, "| \0|\0 "s},
        {"%s|%6s|%-6s|%06s", {"abc", "abc", "abc", "abc"}, "abc|   abc|abc   |   abc"},
        {"%2s|%s|%3s|%s", {"abcdef", "", "", "%d\n"}, "abcdef||   |%d\n"},
    });
}

TEST(Printf, TakesEachPieceOfALayoutOnceAndInOrder) {
    expect_rows({
        {"%lx|%l5d|%l-05d|", {0xab, 42, 42}, "ab|   42|42   |"},
        {"%.3d|%5.2x|%.s|%5.3s", {7, 0xff, "zz", "abcdef"}, "7|   ff|zz|abcdef"},
        {"%00005d|%-0005d|%.999d", {5, 5, 5}, "00005|5    |5"},
        {"%" + times(20, '0') + "3d", {5}, "005"},
        {"%0-5d|%--5d|%-ld|%lld|%.3.4d|%d", {1}, "-5d|-5d|ld|ld|.4d|1"},
    });
}

TEST(Printf, PrintsWhatIsNoConversionAndTakesNoWordForIt) {
    expect_rows({
        {"", {}, ""},
        {"a\n\x80\xff\n", {}, "a\n\x80\xff\n"},
        {"%k%d|%%%d|%5%%d|%999k", {1, 2, 3}, "k1|%2|%3|k"},
        {"%B%C%S%\xe4%\xf8%\x04%/%:%d", {1}, "BCS\xe4\xf8\x04/:1"},
        {"tail%", {}, "tail"},
        {"tail%l-0999.5", {}, "tail"},
    });
}

TEST(Printf, PassesPiecesOf256Characters) {
    expect_rows({
        {"%256d|", {1}, times(255, ' ') + "1|"},
        {"%-256d|", {-1}, "-1" + times(254, ' ') + "|"},
        {"%0256d|", {-1}, "-" + times(254, '0') + "1|"},
        {"%256c%-256s|", {'A', "q"}, times(255, ' ') + "Aq" + times(255, ' ') + "|"},
        {"%s|", {times(256, 's')}, times(256, 's') + "|"},
        {times(256, 'r') + "%d", {3}, times(256, 'r') + "3"},
    });
}

// Where a number's only digit is stored.
uint32_t field_buffer() {
    Routines loader;
    std::vector<Event> stores;
    record(loader.board, stores, [](const Event& event) {
        return event.kind == Event::store && event.width == 1 && (event.value & 0xff) == '7';
    });
    print(loader, {"%d", {7}, "7"});
    return stores.at(0).target;
}

TEST(Printf, HaltsWithTheFatalLineAtALongerPieceBeforeBuildingAnyOfIt) {
    const std::string fatal = "fatal error in lp_Print!";
    const uint32_t field = field_buffer();
    const Row rows[] = {
        {"%257d|", {1}, fatal},
        {"%257c|", {'A'}, fatal},
        {"a%-257s|", {"q"}, "a" + fatal},
        {"%s|", {times(257, 's')}, fatal},
        {times(257, 'r'), {}, fatal},
        {"ok %%" + times(257, 'r'), {}, "ok %" + fatal},
        // Widths that would wrap round to 1 and to a negative number.
        {"%4294967297d", {1}, fatal},
        {"%2147483648s", {"q"}, fatal},
        {"%" + times(300, '9') + "c", {'A'}, fatal},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        Routines loader;
        EXPECT_THAT(print(loader, row), Stopped(Stop::halted));
        EXPECT_EQ(loader.board.uart.sent, row.text);
        EXPECT_THAT(loader.board.read(field, 256), testing::Each(Board::ram_fill));
    }
}

TEST(LpPrint, TakesItsWordsFromAPlainAddress) {
    Routines loader;
    const uint32_t words = loader.reserve(12);
    loader.board.write_words(words, {7, loader.place("text"), 0xff});
    loader.call("lp_Print", {loader.place("%d %s %x"), words});
    EXPECT_EQ(loader.board.uart.sent, "7 text ff");
}

}  // namespace
