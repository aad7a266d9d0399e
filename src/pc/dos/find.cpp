#include "pc/dos/services.h"

namespace pc::dos {

void add_find_services(FunctionTable&) {}

}  // namespace pc::dos
