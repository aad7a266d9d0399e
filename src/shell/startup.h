// Start-up: the screen cleared through page 1, the settings panel opened and filled.
#pragma once

namespace shell {

void startup();

}  // namespace shell
