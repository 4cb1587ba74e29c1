// What the host programs share: whole files, and errors as one line on standard error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

// Both throw std::runtime_error, naming the file and the reason.
Bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, ByteView bytes);

// "0x80060000"
std::string hex(uint64_t value);

// Runs `body` on the command line's operands, one for each name in `operands`, and returns the
// exit status: body's own, or 1 after reporting an exception or a wrong number of operands.
int run_program(int argc, char** argv, const std::vector<std::string>& operands,
                const std::function<int(const std::vector<std::string>&)>& body);
