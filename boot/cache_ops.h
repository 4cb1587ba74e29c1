// Operation codes of the CACHE instruction, for start-up's assembly and for C++ alike.
#pragma once

#define HIT_INVALIDATE_I 0x10
#define HIT_WRITEBACK_INVALIDATE_D 0x15
