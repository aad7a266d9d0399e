// Standard input, output and error held open for the life of a program.
#pragma once

namespace pc::host {

// Opens /dev/null on each of descriptors 0 to 2 that is closed, before the program opens
// anything: otherwise the first file it opens takes that number, its keys are read from
// that file and its messages are written into it. A closed input then reads as its end.
void keep_standard_descriptors_open();

}  // namespace pc::host
