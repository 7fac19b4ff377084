// Memory policy for a process that runs the engine.
#pragma once

namespace engine {

// Every engine call sets up and tears down its interpreter, device and
// memory. Keeping freed memory in the process (instead of handing large
// blocks back to the system at once) lets the next call reuse it without
// page faults; call this once, early in main.
void keepFreedMemoryForReuse();

}  // namespace engine
