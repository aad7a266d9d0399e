// The convert command: the dialogue behind the two items of the "Convert File" menu.
#pragma once

namespace shell {

void convert_command();

}  // namespace shell
