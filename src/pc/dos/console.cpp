#include "pc/dos/services.h"

namespace pc::dos {

void add_console_services(FunctionTable&) {}

}  // namespace pc::dos
