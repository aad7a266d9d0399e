#include "pc/dos/services.h"

namespace pc::dos {

void add_process_services(FunctionTable&) {}

}  // namespace pc::dos
