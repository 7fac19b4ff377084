// The program's entry: runs the process with the arguments and returns its
// exit status.
#include "process/process.h"

#include "process_memory.h"

#include <string>
#include <vector>

int main(int argc, char **argv)
{
    engine::keepFreedMemoryForReuse();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return static_cast<int>(xps2pdf::runProcess(arguments));
}
