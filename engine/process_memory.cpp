#include "process_memory.h"

#include <malloc.h>

namespace engine {

void keepFreedMemoryForReuse()
{
    // Blocks up to 256 MiB come from the heap, which keeps up to 1 GiB of
    // free memory and grows in steps of 64 MiB.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    mallopt(M_TOP_PAD, 64 * 1024 * 1024);
}

}  // namespace engine
