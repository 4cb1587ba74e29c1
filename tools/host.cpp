#include "tools/host.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& reason) {
    throw std::runtime_error(path.string() + ": " + reason);
}

}  // namespace

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        fail(path, std::strerror(errno));
    }
    Bytes bytes(std::filesystem::file_size(path));
    if (!file.read(reinterpret_cast<char*>(bytes.data()), std::ssize(bytes))) {
        fail(path, "could not be read to its end");
    }
    return bytes;
}

void write_file(const std::filesystem::path& path, ByteView bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
    file.close();
    if (!file) {
        fail(path, std::strerror(errno));
    }
}

std::string hex(uint64_t value) {
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

int run_program(int argc, char** argv, const std::vector<std::string>& operands,
                const std::function<int(const std::vector<std::string>&)>& body) {
    const std::vector<std::string> given(argv + 1, argv + argc);
    if (given.size() != operands.size()) {
        std::cerr << "usage: " << argv[0];
        for (const std::string& operand : operands) {
            std::cerr << ' ' << operand;
        }
        std::cerr << '\n';
        return 1;
    }
    try {
        return body(given);
    } catch (const std::exception& error) {
        std::cerr << "error: " << error.what() << '\n';
        return 1;
    }
}
