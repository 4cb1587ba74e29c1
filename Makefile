# make [KERNEL=vmlinux.bin]   build the image; without KERNEL, around the demo kernel
# make run [KERNEL=...]       boot it on the emulated board
# make bench [KERNEL=...]     count the instructions, the code and the stack of that boot
# make test [TEST_KERNEL=...] run the tests; one of them needs a real Linux kernel
# make fuzz [FUZZ_SECONDS=60] fuzz the decoder
# make lint | format          check the sources, or lay them out
# make clean
#
# O=dir puts the output elsewhere, CROSS_COMPILE=prefix picks the toolchain, V=1 shows commands.

O             := build
CROSS_COMPILE ?= mips-linux-gnu-
HOSTCXX       ?= g++
FUZZCXX       ?= clang++
FUZZ_SECONDS  ?= 60

ifneq ($(words $(O)),1)
$(error O must name one directory, without blanks in its path)
endif

OBJ    := $(O)/obj
TARGET := $(OBJ)/target
HOST   := $(OBJ)/host
STAGE  := $(OBJ)/stage

MAKEFLAGS += --no-builtin-rules
.DELETE_ON_ERROR:
.PHONY: image run bench test fuzz lint format clean FORCE

Q := $(if $(filter 1,$(V)),,@)
# Opens a recipe: one short line for the step, and a directory for what it makes.
step = @mkdir -p $(@D) $(if $(Q),&& printf '  %-8s%s\n' $(1) $(patsubst $(OBJ)/%,%,$@))
# Keeps a command's output in $@, which is touched only when that output changes.
stamp = @mkdir -p $(@D) && { $(1); } >$@.new 2>&1; cmp -s $@.new $@ && rm $@.new || mv $@.new $@

# ---- Flags

COMMON_FLAGS := -I. -g -Wall -Wextra -Werror
CXX_FLAGS    := $(COMMON_FLAGS) -std=c++20 -Wshadow

# The cores have no FPU. The image lies at a fixed address, and nothing sets up $gp.
MACHINE_FLAGS := -EB -march=mips32r2 -mabi=32 -msoft-float -fno-pic -mno-abicalls -G0
# There is no run-time library to call on.
BARE_FLAGS := -ffreestanding -fno-exceptions -fno-rtti

TARGET_FLAGS := $(MACHINE_FLAGS) -mtune=24kc
# The same bytes in any directory, debug information included.
TARGET_FLAGS += -ffile-prefix-map='$(CURDIR)'=.
# The assembler would otherwise pad every section to its alignment.
TARGET_FLAGS += -Wa,--no-pad-sections

TARGET_CXX_FLAGS := $(CXX_FLAGS) $(TARGET_FLAGS) $(BARE_FLAGS)
# Some toolchains turn these on by default.
TARGET_CXX_FLAGS += -fno-stack-protector -fno-asynchronous-unwind-tables
# The read-only data holds the texts and no tables.
TARGET_CXX_FLAGS += -fno-jump-tables -fno-tree-switch-conversion
# There is no handler for the trap that GCC would put after each division.
TARGET_CXX_FLAGS += -mno-check-zero-division

# Smaller code: fewer expressions are kept in registers, and the texts share one base address.
SMALL_FLAGS := -Os -fno-expensive-optimizations -fsection-anchors

# The decoder is 99 % of a boot. Each of these was measured with make bench.
FAST_FLAGS := -O2
# Scheduling before register allocation spills the decoder's variables to the stack.
FAST_FLAGS += -fno-schedule-insns
# These two rewrite the walk down a tree into forms that take more instructions on MIPS.
FAST_FLAGS += -fno-tree-forwprop -fno-tree-vrp
# With more registers in play, more delay slots can be filled.
FAST_FLAGS += -frename-registers
# Copying longer blocks to save a jump costs code and gains nothing.
FAST_FLAGS += --param=max-grow-copy-bb-insns=4

TUNING_FLAGS := $(SMALL_FLAGS)
$(TARGET)/lzma/decoder.o: TUNING_FLAGS := $(FAST_FLAGS)

HOST_FLAGS := $(CXX_FLAGS) -O2

# For the host's copy of the decoder. The sanitizers of Debian 12 crash at start where addresses
# are randomised widely, unless the program lies at a fixed one.
SANITIZE      := -fsanitize=address,undefined -fno-sanitize-recover=all
SANITIZE_LINK := $(SANITIZE) -no-pie
$(HOST)/lzma/%.o: HOST_FLAGS += $(SANITIZE)

# ---- The image

# Recipes take the kernel's path from the environment, so no character in it can change a command.
unexport KERNEL
DEMO_KERNEL := $(if $(value KERNEL),,$(TARGET)/demo_kernel.bin)
export KERNEL_FILE := $(or $(value KERNEL),$(DEMO_KERNEL))

objects = $(patsubst %,$(1)/%.o,$(basename $(sort $(wildcard $(2)))))

LOADER_OBJECTS := $(call objects,$(TARGET),boot/startup.S boot/payload_bytes.S \
                                           boot/*.cpp lzma/*.cpp console/*.cpp)
IMAGE := $(O)/loader.elf $(O)/loader.bin $(O)/loader-linked.elf

image: $(IMAGE)
	@printf 'Image: %s\n  kernel  %8d bytes  %s\n  payload %8d bytes\n  code    %8d bytes\n' \
	    $(O)/loader.elf $$(wc -c <"$$KERNEL_FILE") "$$KERNEL_FILE" $$(wc -c <$(OBJ)/payload.lzma) \
	    $$($(CROSS_COMPILE)size -A $(O)/loader-linked.elf | awk '$$1 == ".text" { print $$2 }')

# Nothing is delivered before the last check has passed, so the three files always belong together.
$(IMAGE): $(O)/%: $(STAGE)/% $(STAGE)/loader.elf
	$(Q)cp $< $@.new && mv $@.new $@

$(STAGE)/loader.elf: $(STAGE)/loader.bin $(HOST)/wrap_image
	$(call step,WRAP)
	$(Q)$(HOST)/wrap_image $< $@ "$$KERNEL_FILE"

$(STAGE)/loader-linked.elf: $(TARGET)/boot/loader.lds $(LOADER_OBJECTS)
$(TARGET)/demo_kernel.elf: $(TARGET)/emulator/demo_kernel.lds \
                           $(call objects,$(TARGET),emulator/demo_kernel.cpp console/*.cpp)
$(STAGE)/loader-linked.elf $(TARGET)/demo_kernel.elf:
	$(call step,LD)
	$(Q)$(CROSS_COMPILE)ld -EB --fatal-warnings -o $@ -T $^

$(STAGE)/loader.bin: $(STAGE)/loader-linked.elf
$(TARGET)/demo_kernel.bin: $(TARGET)/demo_kernel.elf
$(STAGE)/loader.bin $(TARGET)/demo_kernel.bin:
	$(call step,OBJCOPY)
	$(Q)$(CROSS_COMPILE)objcopy -O binary $< $@

$(TARGET)/boot/payload_bytes.o: $(OBJ)/payload.lzma
$(TARGET)/boot/payload_bytes.o: private TARGET_FLAGS += -DPAYLOAD_FILE='"$(OBJ)/payload.lzma"'

$(OBJ)/payload.lzma: $(OBJ)/kernel.stamp $(HOST)/pack_kernel
	$(call step,LZMA)
	$(Q)$(HOST)/pack_kernel "$$KERNEL_FILE" $@

# A date cannot tell that KERNEL is now another, older file; its content can.
$(OBJ)/kernel.stamp: $(DEMO_KERNEL) FORCE
	$(call stamp,printenv KERNEL_FILE; test -f "$$KERNEL_FILE" && sha256sum <"$$KERNEL_FILE")

$(OBJ)/toolchain.stamp: FORCE
	$(call stamp,$(CROSS_COMPILE)g++ --version; $(HOSTCXX) --version)

SETTINGS := Makefile $(OBJ)/toolchain.stamp

$(TARGET)/%.o: %.cpp $(SETTINGS)
	$(call step,CXX)
	$(Q)$(CROSS_COMPILE)g++ $(TARGET_CXX_FLAGS) $(TUNING_FLAGS) -MMD -MP -c $< -o $@

$(TARGET)/%.o: %.S $(SETTINGS)
	$(call step,AS)
	$(Q)$(CROSS_COMPILE)g++ $(COMMON_FLAGS) $(TARGET_FLAGS) -Wa,--fatal-warnings -MMD -MP -c $< -o $@

# -undef, because the preprocessor would take "mips" for a macro.
$(TARGET)/%.lds: %.lds.S $(SETTINGS)
	$(call step,CPP)
	$(Q)$(CROSS_COMPILE)g++ -E -P -undef -I. -MMD -MP -MT $@ -MF $@.d $< -o $@

# ---- Host programs

host = $(call objects,$(HOST),$(1))
BOARD_OBJECTS := $(call host,emulator/board.cpp emulator/elf_file.cpp emulator/firmware.cpp)
BOARD_LIBS    := -lunicorn -lelf
TEST_SOURCES  := $(filter-out tests/fuzz_%,$(wildcard tests/*.cpp))

$(HOST)/pack_kernel: $(call host,tools/pack_kernel.cpp tools/compress.cpp)
$(HOST)/pack_kernel: LIBS := -llzma
$(HOST)/wrap_image: $(call host,tools/wrap_image.cpp)
$(HOST)/run: $(call host,emulator/run.cpp) $(BOARD_OBJECTS)
$(HOST)/bench: $(call host,emulator/bench.cpp) $(BOARD_OBJECTS)
$(HOST)/run $(HOST)/bench: LIBS := $(BOARD_LIBS)
$(HOST)/run_tests: $(call host,$(TEST_SOURCES) tools/compress.cpp lzma/decoder.cpp) $(BOARD_OBJECTS)
$(HOST)/run_tests: LIBS := $(SANITIZE_LINK) $(BOARD_LIBS) -llzma -lgmock -lgtest_main -lgtest

$(addprefix $(HOST)/,pack_kernel wrap_image run bench run_tests): $(HOST)/tools/host.o
	$(call step,HOSTLD)
	$(Q)$(HOSTCXX) -o $@ $^ $(LIBS)

$(HOST)/%.o: %.cpp $(SETTINGS)
	$(call step,HOSTCXX)
	$(Q)$(HOSTCXX) $(HOST_FLAGS) -MMD -MP -c $< -o $@

$(HOST)/fuzz_decoder: tests/fuzz_decoder.cpp $(wildcard lzma/*) $(SETTINGS)
	$(call step,FUZZCXX)
	$(Q)$(FUZZCXX) $(HOST_FLAGS) $(SANITIZE_LINK) -fsanitize=fuzzer -o $@ $(filter %.cpp,$^)

# ---- Running and checking

run: image $(HOST)/run
	$(Q)$(HOST)/run $(O)/loader.elf

bench: image $(HOST)/bench
	$(Q)$(HOST)/bench $(O)/loader.elf $(O)/loader-linked.elf "$$KERNEL_FILE"

# The tests build the images that they need, by this Makefile, in a directory of their own.
test: $(HOST)/run_tests
	$(Q)CROSS_COMPILE=$(CROSS_COMPILE) $<

# Finds stay in the corpus for the next run. Large lc + lp are slow to set up: favour quick inputs.
fuzz: $(HOST)/fuzz_decoder
	@mkdir -p $(OBJ)/corpus
	$(Q)$< -max_total_time=$(FUZZ_SECONDS) -timeout=10 -entropic_scale_per_exec_time=1 \
	    -verbosity=$(if $(Q),0,1) -print_funcs=0 -print_final_stats=1 -artifact_prefix=$(O)/ $(OBJ)/corpus

SOURCES        := $(wildcard $(foreach room,boot lzma console tools emulator tests,$(room)/*.cpp $(room)/*.h))
TARGET_SOURCES := $(filter boot/%.cpp lzma/%.cpp console/%.cpp emulator/demo_kernel.cpp,$(SOURCES))
HOST_SOURCES   := $(filter-out $(TARGET_SOURCES) %.h,$(SOURCES))

lint: $(addprefix tidy/,$(TARGET_SOURCES) $(HOST_SOURCES))
	$(Q)clang-format --dry-run --Werror $(SOURCES)

$(addprefix tidy/,$(TARGET_SOURCES)): TIDY_FLAGS := --target=mips-linux-gnu $(MACHINE_FLAGS) $(BARE_FLAGS)
tidy/%: % FORCE
	@$(if $(Q),printf '  %-8s%s\n' TIDY $<)
	$(Q)report=$$(clang-tidy --quiet $< -- $(CXX_FLAGS) $(TIDY_FLAGS) 2>&1) || { echo "$$report"; false; }

format:
	$(Q)clang-format -i $(SOURCES)

# Under -j, "make clean image" would otherwise remove what it is building.
ifneq ($(filter clean,$(MAKECMDGOALS)),)
.NOTPARALLEL:
endif
clean:
	$(Q)rm -rf $(OBJ) $(IMAGE)

-include $(wildcard $(OBJ)/*/*/*.d)
