// Compresses a kernel into the loader's payload, or says why the loader could not boot it.

#include <elf.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "boot/memory_map.h"
#include "tools/compress.h"
#include "tools/host.h"

namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& fault,
                         const std::string& remedy) {
    throw std::runtime_error(path + ": " + fault + ".\n  A kernel is a raw binary of 1 to " +
                             std::to_string(LOAD_AREA_SIZE) + " (" + hex(LOAD_AREA_SIZE) +
                             ") bytes.\n  " + remedy);
}

Bytes read_kernel(const std::string& path) {
    if (access(path.c_str(), R_OK) != 0) {
        refuse(path, std::strerror(errno), "Set KERNEL to a file that exists and can be read.");
    }
    if (!std::filesystem::is_regular_file(path)) {
        refuse(path, "not a regular file", "Set KERNEL to the binary itself.");
    }
    Bytes kernel = read_file(path);
    if (kernel.empty()) {
        refuse(path, "the file is empty", "Build the kernel again.");
    }
    // Before the size: an ELF file is often too large only because of its symbols.
    if (kernel.size() >= SELFMAG && std::memcmp(kernel.data(), ELFMAG, SELFMAG) == 0) {
        refuse(path, "this is an ELF file",
               "Convert it with the cross toolchain's objcopy -O binary, or use vmlinux.bin.");
    }
    if (kernel.size() > LOAD_AREA_SIZE) {
        refuse(path, std::to_string(kernel.size()) + " bytes would overwrite the running loader",
               "Make the kernel smaller, or raise LINK_ADDRESS in boot/memory_map.h.");
    }
    return kernel;
}

}  // namespace

int main(int argc, char** argv) {
    return run_program(argc, argv, {"KERNEL", "PAYLOAD"}, [](const auto& paths) {
        const Bytes kernel = read_kernel(paths[0]);
        write_file(paths[1], make_payload(compress(kernel), kernel.size()));
        return 0;
    });
}
