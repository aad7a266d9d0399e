#include "pc/dos/functions.h"
#include "pc/dos/services.h"

namespace pc::dos {

namespace {

FunctionTable make_table() {
  FunctionTable table{};
  add_drive_services(table);
  add_file_services(table);
  add_find_services(table);
  add_memory_services(table);
  add_process_services(table);
  add_console_services(table);
  return table;
}

// int 0x21: a function DOS does not have fails with error 1.
void dos_service(Machine& machine, Cpu& cpu) {
  static const FunctionTable table = make_table();
  if (Function function = table[cpu.ah()]) {
    function(machine, cpu);
  } else {
    fail(cpu, 1);
  }
}

}  // namespace

void install(Machine& machine) { machine.install(kDosInterrupt, dos_service); }

}  // namespace pc::dos
