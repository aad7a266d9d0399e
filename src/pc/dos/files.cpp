#include "pc/dos/services.h"

namespace pc::dos {

void add_file_services(FunctionTable&) {}

}  // namespace pc::dos
