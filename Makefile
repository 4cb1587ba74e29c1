# make [KERNEL=vmlinux.bin]   build the image; without KERNEL, around the demo kernel
# make run [KERNEL=...]       boot it on the emulated board
# make test                   run the tests
# make lint | format          check the sources, or lay them out
# make clean
#
# O=dir puts the output elsewhere, CROSS_COMPILE=prefix picks the toolchain, V=1 shows commands.

O             := build
CROSS_COMPILE ?= mips-linux-gnu-
HOSTCXX       ?= g++

ifneq ($(words $(O)),1)
$(error O must name one directory, without blanks in its path)
endif

OBJ    := $(O)/obj
TARGET := $(OBJ)/target
HOST   := $(OBJ)/host
STAGE  := $(OBJ)/stage

MAKEFLAGS += --no-builtin-rules
.DELETE_ON_ERROR:
.PHONY: image run test lint format clean FORCE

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

TARGET_CXX_FLAGS := $(CXX_FLAGS) $(TARGET_FLAGS) $(BARE_FLAGS) -Os
# Some toolchains turn these on by default.
TARGET_CXX_FLAGS += -fno-stack-protector -fno-asynchronous-unwind-tables
# The read-only data holds the texts and no tables.
TARGET_CXX_FLAGS += -fno-jump-tables -fno-tree-switch-conversion
# There is no handler for the trap that GCC would put after each division.
TARGET_CXX_FLAGS += -mno-check-zero-division

HOST_FLAGS := $(CXX_FLAGS) -O2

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
	$(Q)$(CROSS_COMPILE)g++ $(TARGET_CXX_FLAGS) -MMD -MP -c $< -o $@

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

$(HOST)/pack_kernel: $(call host,tools/pack_kernel.cpp tools/compress.cpp)
$(HOST)/pack_kernel: LIBS := -llzma
$(HOST)/wrap_image: $(call host,tools/wrap_image.cpp)
$(HOST)/run: $(call host,emulator/run.cpp) $(BOARD_OBJECTS)
$(HOST)/run: LIBS := $(BOARD_LIBS)
$(HOST)/run_tests: $(call host,tests/*.cpp tools/compress.cpp) $(BOARD_OBJECTS)
$(HOST)/run_tests: LIBS := $(BOARD_LIBS) -llzma -lgmock -lgtest_main -lgtest

$(addprefix $(HOST)/,pack_kernel wrap_image run run_tests): $(HOST)/tools/host.o
	$(call step,HOSTLD)
	$(Q)$(HOSTCXX) -o $@ $^ $(LIBS)

$(HOST)/%.o: %.cpp $(SETTINGS)
	$(call step,HOSTCXX)
	$(Q)$(HOSTCXX) $(HOST_FLAGS) -MMD -MP -c $< -o $@

# ---- Running and checking

run: image $(HOST)/run
	$(Q)$(HOST)/run $(O)/loader.elf

# The tests build the images that they need, by this Makefile, in a directory of their own.
test: $(HOST)/run_tests
	$(Q)CROSS_COMPILE=$(CROSS_COMPILE) $<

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

clean:
	$(Q)rm -rf $(OBJ) $(IMAGE)

-include $(wildcard $(OBJ)/*/*/*.d)
