// What the tests share: running the real build, and sample data. They run in the repository's root.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "emulator/board.h"
#include "emulator/elf_file.h"
#include "tools/host.h"

namespace fs = std::filesystem;

// Written out, not taken from the loader's headers, so that a slip there fails a test.
constexpr uint32_t load_address = 0x80060000;
constexpr uint32_t link_address = 0x80a00000;
constexpr uint32_t largest_kernel = 0x9a0000;

constexpr uint32_t ram_end = Board::ram_start + Board::default_ram_size;

constexpr ArgumentWords firmware_words = {0, 0xffffffff, 0x80008000, 0x12345678};

// A directory that lasts as long as the test program.
const fs::path& scratch();
fs::path scratch_file(const std::string& name, ByteView content);

struct CommandResult {
    int status;
    std::string output;  // standard error included
};
CommandResult shell(const std::string& command);
std::string quoted(const fs::path& path);

// Runs make as a user would. All builds of this tree share one output directory.
fs::path output_directory();
CommandResult make(const std::string& arguments);
CommandResult make_with_kernel(const fs::path& kernel);

// A copy of the sources for a test to tamper with. Its builds go to its own build/.
struct SourceCopy {
    explicit SourceCopy(const std::string& name);
    void replace(const fs::path& file, const std::string& from, const std::string& to) const;
    CommandResult make() const;

    fs::path root;
};

// The three files that a build delivers.
struct Image {
    explicit Image(const fs::path& directory);
    uint32_t operator[](const std::string& symbol) const { return linked.symbol(symbol); }
    uint32_t offset_of(const std::string& symbol) const {  // in the raw image
        return linked.symbol(symbol) - link_address;
    }
    Bytes payload() const;

    ElfFile wrapper;
    ElfFile linked;
    Bytes raw;
};
Image build_image(ByteView kernel);  // throws if the build fails
const Image& demo_image();

// The demo image at its link address on a board of its own, for calling its routines one by one.
class Routines {
public:
    Routines();

    // Puts a string and its NUL into RAM, or only finds room, with untouched bytes on both sides.
    uint32_t place(const std::string& text);
    uint32_t reserve(uint32_t size);

    // An O32 call. If the routine returns, it must have preserved what O32 has it preserve.
    Stop run(const std::string& symbol, const std::vector<uint32_t>& words,
             uint64_t limit = 100'000'000);
    // The same for a routine that has to return. Gives its result.
    uint32_t call(const std::string& symbol, const std::vector<uint32_t>& words);

    Board board;

private:
    uint32_t free_ = link_address + 0x100000;
};

// The text as the serial line carries it, with a carriage return after each line feed.
std::string on_the_wire(std::string_view text);

Bytes bytes_of(std::string_view text);
Bytes random_bytes(size_t size);
// Compressible in all the ways that LZMA knows: skewed bytes, runs, and near and far repeats.
Bytes sample_data(size_t size);

// Appends to `events` each of the board's events that passes the filter.
void record(Board& board, std::vector<Event>& events, std::function<bool(const Event&)> filter);

bool is_cache_or_sync(const Event& event);

// The cache operations that make the lines from `first` up to, but not including, `end` coherent.
std::vector<Event> cache_pass(uint32_t first, uint32_t end);

MATCHER_P(Stopped, reason, "") {
    return arg.reason == reason;
}
