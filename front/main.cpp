// The program's entry: rebuilds the command line from the arguments and runs
// the process. The exit status is always 0.
#include "run.h"

#include "command_line.h"
#include "process_memory.h"

int main(int argc, char **argv)
{
    engine::keepFreedMemoryForReuse();
    xps2pdf::runProcess(platform::joinArguments(argc, argv));
    return 0;
}
