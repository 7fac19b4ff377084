// xps2pdf-engine ARGS...: runs the conversion engine alone with the given
// arguments, as its own command line would. Prints the engine's messages to
// standard error, then, when it failed, "Reason: " and why, where known;
// exits 0 when the engine succeeded, 1 otherwise.
#include "pl_main.h"
#include "process_memory.h"

#include <cstdio>

int main(int argc, char **argv)
{
    engine::keepFreedMemoryForReuse();
    int code = pl_main(argc, argv);
    const std::string &messages = engine::last_messages();
    std::fwrite(messages.data(), 1, messages.size(), stderr);
    if (code != 0 && !engine::last_reason().empty())
        std::fprintf(stderr, "Reason: %s\n", engine::last_reason().c_str());
    return code == 0 ? 0 : 1;
}
