// The table of every file format dgxconv reads and writes, and what it tells: a file's format
// from its content or its name, and the page of a file whatever its format. A new format is one
// more entry here (see README.md, "Adding a file format").
#pragma once
#include <span>
#include <string_view>
#include <vector>

#include "convert/byte_stream.h"
#include "convert/drawing_format.h"
#include "convert/file_format.h"

namespace convert {

// Every format, in the order a file's start is tried on them.
std::span<const FileFormat* const> file_formats();

// The start every sniff sees (less of a shorter file): a drawing's header, which holds the PNG
// signature and PCX's first byte too.
constexpr size_t kSniffBytes = kDrawingHeaderBytes;

// The format the extension of a name (after its last '.', in any case) says; nullptr for none.
const FileFormat* format_named(std::string_view name);

// The page of a file whose format its content tells, read as that format. A file of none gets
// what the sniff of the format it is named as (named_as, a drawing's for nullptr) says, with
// no format. work holds the page.
PageRead read_any_page(ByteSource& source, const FileFormat* named_as, const ConversionSettings& settings,
                       std::vector<uint8_t>& work);

}  // namespace convert
