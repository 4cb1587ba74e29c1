#include "tests/support.h"

#include <sys/wait.h>

#include <cstdio>
#include <random>

namespace {

struct TemporaryDirectory {
    TemporaryDirectory() {
        std::string name = fs::temp_directory_path() / "quorvel-XXXXXX";
        if (mkdtemp(name.data()) == nullptr) {
            throw std::runtime_error(name + ": cannot be created");
        }
        path = name;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }

    fs::path path;
};

// The make that started the tests must not pass its own settings on.
constexpr const char* fresh_make = "env -u MAKEFLAGS -u MAKELEVEL -u KERNEL make -j8 ";

Image built(const CommandResult& build) {
    if (build.status != 0) {
        throw std::runtime_error("the build failed:\n" + build.output);
    }
    return Image(output_directory());
}

}  // namespace

const fs::path& scratch() {
    static const TemporaryDirectory directory;
    return directory.path;
}

fs::path scratch_file(const std::string& name, ByteView content) {
    write_file(scratch() / name, content);
    return scratch() / name;
}

CommandResult shell(const std::string& command) {
    FILE* pipe = popen(("exec 2>&1; " + command).c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot run " + command);
    }
    std::string output;
    for (int c = fgetc(pipe); c != EOF; c = fgetc(pipe)) {
        output.push_back(static_cast<char>(c));
    }
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string quoted(const fs::path& path) {
    std::string text = "'";
    for (const char c : path.string()) {
        text += c == '\'' ? "'\\''" : std::string(1, c);
    }
    return text + "'";
}

fs::path output_directory() {
    return scratch() / "out";
}

CommandResult make(const std::string& arguments) {
    return shell(fresh_make + ("O=" + quoted(output_directory())) + " " + arguments);
}

CommandResult make_with_kernel(const fs::path& kernel) {
    return make("KERNEL=" + quoted(kernel));
}

SourceCopy::SourceCopy(const std::string& name) : root(scratch() / name) {
    fs::create_directory(root);
    for (const char* piece : {"Makefile", "boot", "console", "emulator", "lzma", "tools"}) {
        fs::copy(piece, root / piece, fs::copy_options::recursive);
    }
}

void SourceCopy::replace(const fs::path& file, const std::string& from,
                         const std::string& to) const {
    const Bytes content = read_file(root / file);
    std::string text(content.begin(), content.end());
    const size_t at = text.find(from);
    if (at == std::string::npos) {
        throw std::runtime_error(file.string() + ": does not hold " + from);
    }
    write_file(root / file, bytes_of(text.replace(at, from.size(), to)));
}

CommandResult SourceCopy::make() const {
    return shell(fresh_make + ("-C " + quoted(root)));
}

Image::Image(const fs::path& directory)
    : wrapper(directory / "loader.elf"),
      linked(directory / "loader-linked.elf"),
      raw(read_file(directory / "loader.bin")) {}

Bytes Image::payload() const {
    return {raw.begin() + offset_of("payload_start"), raw.end()};
}

Image build_image(ByteView kernel) {
    return built(make_with_kernel(scratch_file("kernel.bin", kernel)));
}

const Image& demo_image() {
    static const Image image = built(make(""));
    return image;
}

Routines::Routines() {
    board.write(link_address, demo_image().raw);
}

uint32_t Routines::reserve(uint32_t size) {
    const uint32_t address = free_;
    free_ += (size + 64) & ~3U;
    return address;
}

uint32_t Routines::place(const std::string& text) {
    const Bytes bytes = bytes_of(text + '\0');
    const uint32_t address = reserve(bytes.size());
    board.write(address, bytes);
    return address;
}

Stop Routines::run(const std::string& symbol, const std::vector<uint32_t>& words, uint64_t limit) {
    constexpr uint32_t return_address = Board::ram_start;
    const uint32_t stack = demo_image()["stack_top"] - 256;

    ArgumentWords in_registers{};
    for (size_t i = 0; i < words.size(); ++i) {
        if (i < in_registers.size()) {
            in_registers[i] = words[i];
        } else {
            board.write_words(stack + 4 * i, {words[i]});
        }
    }
    board.set_arguments(in_registers);
    board.set(Register::ra, return_address);

    std::map<Register, uint32_t> preserved = {{Register::sp, stack}};
    for (const int number : {16, 17, 18, 19, 20, 21, 22, 23, 28, 30}) {
        preserved[Register{number}] = 0xdead0000 + number;
    }
    for (const auto& [which, value] : preserved) {
        board.set(which, value);
    }

    Stop stop = board.run(demo_image()[symbol], return_address, limit);
    if (stop.reason == Stop::arrived) {
        for (const auto& [which, value] : preserved) {
            EXPECT_EQ(board.get(which), value) << symbol << " changed $" << static_cast<int>(which);
        }
    }
    return stop;
}

uint32_t Routines::call(const std::string& symbol, const std::vector<uint32_t>& words) {
    EXPECT_THAT(run(symbol, words), Stopped(Stop::arrived)) << symbol;
    return board.get(Register::v0);
}

std::string on_the_wire(std::string_view text) {
    std::string wire;
    for (const char c : text) {
        wire += c == '\n' ? "\n\r" : std::string(1, c);
    }
    return wire;
}

Bytes bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

Bytes random_bytes(size_t size) {
    std::mt19937 random(size);
    Bytes bytes(size);
    std::generate(bytes.begin(), bytes.end(), random);
    return bytes;
}

Bytes sample_data(size_t size) {
    std::mt19937 random(size);
    // Small values are far likelier than large ones.
    const auto skewed = [&](size_t bits) {
        const size_t limit = size_t{2} << random() % bits;
        return random() % limit;
    };
    std::array<size_t, 5> distances = {1, 1, 1, 1, 1};
    Bytes data = {0x5a};
    while (data.size() < size) {
        data.push_back(skewed(8));
        size_t& distance = distances[random() % distances.size()];
        if (random() % 3 == 0) {
            distance = 1 + skewed(22) % data.size();
        }
        for (size_t length = skewed(random() % 16 == 0 ? 9 : 4); length != 0; --length) {
            data.push_back(data[data.size() - distance]);
        }
    }
    data.resize(size);
    return data;
}

void record(Board& board, std::vector<Event>& events, std::function<bool(const Event&)> filter) {
    board.on_event([&events, filter = std::move(filter)](const Event& event) {
        if (filter(event)) {
            events.push_back(event);
        }
    });
}

bool is_cache_or_sync(const Event& event) {
    return event.kind == Event::cache || event.kind == Event::sync;
}

std::vector<Event> cache_pass(uint32_t first, uint32_t end) {
    std::vector<Event> events;
    for (uint32_t line = first; line < end; line += 32) {
        events.push_back({Event::cache, line, 0x15});
        events.push_back({Event::cache, line, 0x10});
    }
    return events;
}
