#include "pc/dos/services.h"

namespace pc::dos {

void add_memory_services(FunctionTable&) {}

}  // namespace pc::dos
