// An emulated board: a big-endian 24Kc core, RAM, and as much of the SoC as a kernel needs in
// order to print. It models no caches and no timer. All addresses are the processor's (KSEG0).
#pragma once

#include <array>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "emulator/elf_file.h"
#include "tools/host.h"

struct uc_struct;

// The general registers by their numbers; any other is Register{number}.
enum class Register { v0 = 2, a0 = 4, s0 = 16, sp = 29, fp = 30, ra = 31 };

using ArgumentWords = std::array<uint32_t, 4>;

// How a run ended.
struct Stop {
    enum Reason { arrived, halted, fault, limit };

    Reason reason;
    uint32_t address;  // of the basic block that the processor was in or about to enter
    std::string fault_description = {};
};
std::ostream& operator<<(std::ostream& out, const Stop& stop);

// An instruction that does something outside the general registers, just before it does so.
struct Event {
    enum Kind { load, store, cache, sync, ehb, cp0_read, cp0_write };

    Kind kind;
    uint32_t target = 0;  // the address, or the coprocessor register (plus 32 times its select)
    uint32_t value = 0;   // the register stored or written, or the cache operation
    uint32_t width = 0;   // of a load or store, in bytes

    bool operator==(const Event&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Event& event);

struct Uart {
    std::string sent;
    std::ostream* terminal = nullptr;  // gets each byte as it is sent
    // What each read of the line status gives: by default, a transmitter that is always idle.
    std::function<uint32_t()> line_status = [] { return 0x60; };
};

class Board {
public:
    static constexpr uint32_t ram_start = 0x80000000;
    static constexpr uint32_t default_ram_size = 32 << 20;
    // Not zero, so that code which relies on memory it never set shows itself.
    static constexpr uint8_t ram_fill = 0xa5;
    // Several times what the largest kernel of incompressible bytes takes to unpack.
    static constexpr uint64_t default_limit = 5'000'000'000;

    explicit Board(uint32_t ram_size = default_ram_size);
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // These throw for an address outside RAM. Writing over code that has already run has no
    // effect on what runs next: Unicorn keeps its translation.
    void load(const ElfFile& file);
    void write(uint32_t address, ByteView bytes);
    void write_words(uint32_t address, const std::vector<uint32_t>& words);
    Bytes read(uint32_t address, uint32_t size) const;
    std::vector<uint32_t> read_words(uint32_t address, uint32_t count) const;

    uint32_t get(Register which) const;
    void set(Register which, uint32_t value);
    ArgumentWords arguments() const;
    void set_arguments(const ArgumentWords& words);
    uint32_t status() const;
    void set_status(uint32_t value);

    // Runs from `start` until a jump, branch or call arrives at `goal`, the processor reaches a
    // branch to itself, it faults, or it has run `limit` instructions.
    Stop run(uint32_t start, std::optional<uint32_t> goal, uint64_t limit = default_limit);

    // Watchers slow the board down, the first of them by far. Set them before the first run.
    void on_event(std::function<void(const Event&)> watcher);
    void on_block(std::function<void()> watcher) { block_watcher_ = std::move(watcher); }

    // Since power-on, delay slots included.
    uint64_t instructions() const { return instructions_; }

    Uart uart;

private:
    struct Hooks;
    struct Run {
        std::optional<uint32_t> goal;
        uint64_t deadline = 0;
        std::optional<uint32_t> block = {};
        std::optional<Stop> stop = {};
    };

    uint32_t ram_offset(uint32_t address, size_t size) const;
    uint32_t word_at(uint32_t address) const;
    void enter_block(uint32_t address, uint32_t size);
    void stop(const Stop& how);
    std::optional<Event> event_of(uint32_t instruction) const;

    Bytes ram_;
    std::unique_ptr<uc_struct, void (*)(uc_struct*)> engine_;
    Run run_;
    uint64_t instructions_ = 0;
    std::function<void(const Event&)> event_watcher_;
    std::function<void()> block_watcher_;
};
