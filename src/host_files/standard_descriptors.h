// Standard input, output and error held for the life of a program.
#pragma once

namespace host_files {

// Opens /dev/null on each of descriptors 0 to 2 that is closed, before the program opens
// anything: otherwise the first file it opens takes that number, its keys are read from that
// file and its messages are written into it. A held descriptor reads as its end and takes
// writes; it is close-on-exec, so a check of that flag still finds it closed (no caller gave
// it) and a child receives it only where the program hands it on with dup2, as DOS's exec does.
void hold_standard_descriptors();

}  // namespace host_files
