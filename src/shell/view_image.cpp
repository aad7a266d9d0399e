#include "shell/view_image.h"

namespace shell {

// Until the graphics screen can be shown, viewing returns at once; the previews then ask
// their question as if the image had been shown.
void view_image() {}

}  // namespace shell
