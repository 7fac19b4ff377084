// The program's entry: rebuilds the command line from the arguments and runs
// the process. The exit status is always 0.
#include "run.h"

#include "command_line.h"

int main(int argc, char **argv)
{
    xps2pdf::runProcess(platform::joinArguments(argc, argv));
    return 0;
}
