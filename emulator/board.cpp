#include "emulator/board.h"

#include <unicorn/unicorn.h>

#include <ostream>
#include <stdexcept>

#include "console/uart.h"

namespace {

constexpr uint32_t soc_start = 0xb8000000;
constexpr uint32_t soc_size = 1 << 20;
constexpr uint32_t soc_revision_register = 0xb8060090;
constexpr uint32_t soc_revision = 0xa0;  // a kernel refuses a SoC that it does not know

constexpr uint32_t branch_to_itself = 0x1000ffff;

constexpr uint32_t physical(uint32_t address) {
    return address & 0x1fffffff;
}

void check(uc_err result) {
    if (result != UC_ERR_OK) {
        throw std::runtime_error(std::string("Unicorn: ") + uc_strerror(result));
    }
}

uc_engine* open_engine() {
    uc_engine* engine = nullptr;
    check(uc_open(UC_ARCH_MIPS, uc_mode(UC_MODE_MIPS32 | UC_MODE_BIG_ENDIAN), &engine));
    return engine;
}

uint32_t read_register(uc_engine* engine, int id) {
    uint32_t value = 0;
    check(uc_reg_read(engine, id, &value));
    return value;
}

Register argument_register(size_t index) {
    return Register(static_cast<size_t>(Register::a0) + index);
}

}  // namespace

// Unicorn's callbacks, each of which is handed the board.
struct Board::Hooks {
    static void add(Board& board, int type, auto* callback) {
        uc_hook handle = 0;
        check(uc_hook_add(board.engine_.get(), &handle, type, reinterpret_cast<void*>(callback),
                          &board, /*every address:*/ 1, 0));
    }

    static void block(uc_engine*, uint64_t address, uint32_t size, void* board) {
        static_cast<Board*>(board)->enter_block(address, size);
    }

    static void instruction(uc_engine*, uint64_t address, uint32_t, void* context) {
        const Board& board = *static_cast<Board*>(context);
        if (const std::optional<Event> event = board.event_of(board.word_at(address))) {
            board.event_watcher_(*event);
        }
    }

    static void exception(uc_engine*, uint32_t number, void* board) {
        fault(board, "exception " + std::to_string(number) + " in Unicorn's numbering");
    }

    static bool unmapped(uc_engine*, uc_mem_type, uint64_t address, int, int64_t, void* board) {
        fault(board, "no memory at " + hex(address));
        return false;
    }

    static void fault(void* context, const std::string& description) {
        Board& board = *static_cast<Board*>(context);
        board.stop({Stop::fault, board.run_.block.value_or(0), description});
    }

    static uint64_t soc_read(uc_engine*, uint64_t offset, unsigned, void* board) {
        switch (soc_start + offset) {
        case uart::line_status:
            return static_cast<Board*>(board)->uart.line_status();
        case soc_revision_register:
            return soc_revision;
        default:
            return 0;
        }
    }

    static void soc_write(uc_engine*, uint64_t offset, unsigned, uint64_t value, void* board) {
        if (soc_start + offset == uart::transmit_holding) {
            Uart& port = static_cast<Board*>(board)->uart;
            port.sent.push_back(static_cast<char>(value));
            if (port.terminal != nullptr) {
                port.terminal->put(port.sent.back()).flush();
            }
        }
    }
};

Board::Board(uint32_t ram_size)
    : ram_(ram_size, ram_fill), engine_(open_engine(), [](uc_engine* each) { uc_close(each); }) {
    uc_engine* const engine = engine_.get();
    check(uc_ctl_set_cpu_model(engine, UC_CPU_MIPS32_24KC));
    // With an empty list of exits Unicorn stops at no address by itself; enter_block decides.
    check(uc_ctl_exits_enable(engine));
    check(uc_mem_map_ptr(engine, physical(ram_start), ram_.size(), UC_PROT_ALL, ram_.data()));
    check(uc_mmio_map(engine, physical(soc_start), soc_size, Hooks::soc_read, this,
                      Hooks::soc_write, this));
    Hooks::add(*this, UC_HOOK_BLOCK, Hooks::block);
    Hooks::add(*this, UC_HOOK_INTR, Hooks::exception);
    Hooks::add(*this, UC_HOOK_MEM_UNMAPPED, Hooks::unmapped);
}

uint32_t Board::ram_offset(uint32_t address, size_t size) const {
    const uint32_t offset = address - ram_start;
    if (offset + size > ram_.size()) {
        throw std::runtime_error(std::to_string(size) + " bytes at " + hex(address) +
                                 " are not in the board's RAM");
    }
    return offset;
}

void Board::load(const ElfFile& file) {
    for (const ElfFile::Segment& segment : file.segments()) {
        write(segment.address, segment.bytes);
    }
}

void Board::write(uint32_t address, ByteView bytes) {
    std::copy(bytes.begin(), bytes.end(), ram_.begin() + ram_offset(address, bytes.size()));
}

void Board::write_words(uint32_t address, const std::vector<uint32_t>& words) {
    Bytes bytes;
    for (const uint32_t word : words) {
        for (const int shift : {24, 16, 8, 0}) {
            bytes.push_back(static_cast<uint8_t>(word >> shift));
        }
    }
    write(address, bytes);
}

Bytes Board::read(uint32_t address, uint32_t size) const {
    const auto first = ram_.begin() + ram_offset(address, size);
    return {first, first + size};
}

uint32_t Board::word_at(uint32_t address) const {
    const uint8_t* bytes = &ram_[ram_offset(address, 4)];
    return uint32_t{bytes[0]} << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
}

std::vector<uint32_t> Board::read_words(uint32_t address, uint32_t count) const {
    std::vector<uint32_t> words(count);
    for (uint32_t i = 0; i < count; ++i) {
        words[i] = word_at(address + 4 * i);
    }
    return words;
}

uint32_t Board::get(Register which) const {
    return read_register(engine_.get(), UC_MIPS_REG_0 + static_cast<int>(which));
}

void Board::set(Register which, uint32_t value) {
    check(uc_reg_write(engine_.get(), UC_MIPS_REG_0 + static_cast<int>(which), &value));
}

ArgumentWords Board::arguments() const {
    ArgumentWords words{};
    for (size_t i = 0; i < words.size(); ++i) {
        words[i] = get(argument_register(i));
    }
    return words;
}

void Board::set_arguments(const ArgumentWords& words) {
    for (size_t i = 0; i < words.size(); ++i) {
        set(argument_register(i), words[i]);
    }
}

uint32_t Board::status() const {
    return read_register(engine_.get(), UC_MIPS_REG_CP0_STATUS);
}

void Board::set_status(uint32_t value) {
    check(uc_reg_write(engine_.get(), UC_MIPS_REG_CP0_STATUS, &value));
}

Stop Board::run(uint32_t start, std::optional<uint32_t> goal, uint64_t limit) {
    run_ = {goal, instructions_ + limit};
    const uc_err result = uc_emu_start(engine_.get(), start, 0, 0, 0);
    if (run_.stop) {
        return *run_.stop;
    }
    const uint32_t address = run_.block.value_or(start);
    // Unicorn returns of its own accord at a WAIT, and no interrupt will come to end that.
    return result == UC_ERR_OK ? Stop{Stop::halted, address}
                               : Stop{Stop::fault, address, uc_strerror(result)};
}

void Board::enter_block(uint32_t address, uint32_t size) {
    // The first block is no arrival: the loader starts where the kernel later does.
    if (run_.block && address == run_.goal) {
        stop({Stop::arrived, address});
    } else if (address == run_.block &&
               word_at(ram_start + physical(address)) == branch_to_itself) {
        stop({Stop::halted, address});
    } else if (instructions_ >= run_.deadline) {
        stop({Stop::limit, address});
    } else {
        run_.block = address;
        instructions_ += size / 4;
        if (block_watcher_) {
            block_watcher_();
        }
    }
}

void Board::stop(const Stop& how) {
    if (!run_.stop) {
        run_.stop = how;
    }
    uc_emu_stop(engine_.get());
}

void Board::on_event(std::function<void(const Event&)> watcher) {
    if (!event_watcher_) {
        Hooks::add(*this, UC_HOOK_CODE, Hooks::instruction);
    }
    event_watcher_ = std::move(watcher);
}

// Unicorn does nothing for CACHE and SYNC and hides most of coprocessor 0, so the only way to
// see them is to look at the instructions as they pass.
std::optional<Event> Board::event_of(uint32_t instruction) const {
    enum Opcode { cop0 = 0x10, lb = 0x20, sb = 0x28, swr = 0x2e, cache = 0x2f };
    enum { sync = 0x0000000f, ehb = 0x000000c0, mfc0 = 0, mtc0 = 4 };

    const uint32_t opcode = instruction >> 26;
    const uint32_t rs = instruction >> 21 & 31;
    const uint32_t rt = instruction >> 16 & 31;
    const uint32_t cp0_register = (instruction >> 11 & 31) + 32 * (instruction & 7);
    const auto address = [&] { return get(Register(rs)) + static_cast<int16_t>(instruction); };
    const uint32_t width = std::array{1, 2, 4, 4}[opcode & 3];

    if (instruction == sync) {
        return Event{Event::sync};
    }
    if (instruction == ehb) {
        return Event{Event::ehb};
    }
    if (opcode == cop0 && rs == mfc0) {
        return Event{Event::cp0_read, cp0_register};
    }
    if (opcode == cop0 && rs == mtc0) {
        return Event{Event::cp0_write, cp0_register, get(Register(rt))};
    }
    if (opcode == cache) {
        return Event{Event::cache, address(), rt};
    }
    if (opcode >= lb && opcode < sb) {
        return Event{Event::load, address(), 0, width};
    }
    if (opcode >= sb && opcode <= swr) {
        return Event{Event::store, address(), get(Register(rt)), width};
    }
    return std::nullopt;
}

std::ostream& operator<<(std::ostream& out, const Stop& stop) {
    constexpr const char* reasons[] = {"arrived", "halted", "processor fault", "limit reached"};
    out << reasons[stop.reason] << " at " << hex(stop.address);
    if (stop.reason == Stop::fault) {
        out << " or later in that basic block (" << stop.fault_description << ")";
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const Event& event) {
    constexpr const char* kinds[] = {"load", "store", "cache", "sync", "ehb", "mfc0", "mtc0"};
    return out << kinds[event.kind] << ' ' << hex(event.target) << ' ' << hex(event.value) << ' '
               << event.width;
}
