#include "shell/convert_command.h"

namespace shell {

void convert_command() {}

}  // namespace shell
