#include "process_memory.h"

#include <malloc.h>

namespace engine {

void keepFreedMemoryForReuse()
{
    // Blocks up to 32 MiB (the most glibc accepts; it refuses more and keeps
    // its own threshold) come from the heap, which keeps up to 1 GiB of free
    // memory and grows in steps of 64 MiB.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    mallopt(M_TOP_PAD, 64 * 1024 * 1024);
}

}  // namespace engine
