// The PNG file's entry, beside the drawing's and the PCX's: any PNG read through libspng, a page
// written as a 1-bit grey PNG through libdeflate. In convert_png, so TRAXIM links none of it.
#pragma once
#include "convert/file_format.h"

namespace convert {

extern const FileFormat kPngFile;

}  // namespace convert
