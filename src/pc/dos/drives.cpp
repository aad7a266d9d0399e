#include "pc/dos/services.h"

namespace pc::dos {

void add_drive_services(FunctionTable&) {}

}  // namespace pc::dos
