#include "convert/png_writer.h"

#include <spng.h>

#include <cerrno>
#include <memory>

#include "convert/pcx_format.h"

namespace convert {

namespace {

// Tuned on 1-bit line art (bench/png_vs_peers.sh). With no row filter a line like the one
// above is a match 81 bytes back; the other filters turn white runs or repeated lines into
// noise (a quarter to a half larger). Level 6 is the first whose match search finds those
// lines: a third smaller than level 5 and 35 % below Pillow's files, where levels 1 to 3, three
// times as fast, come out 15 to 45 % above them; level 9 takes five times as long for 5 % less.
// Window, memory level and strategy other than zlib's defaults gave nothing on these pages.
constexpr int kCompressionLevel = 6;
constexpr int kCompressionStrategy = 0;  // Z_DEFAULT_STRATEGY
constexpr int kFilterChoice = SPNG_FILTER_CHOICE_NONE;

struct ContextFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

struct WriteTarget {
  ByteSink* sink;
  int error = 0;  // the sink's errno once a write failed
};

int write_to_sink(spng_ctx*, void* user, void* bytes, size_t length) {
  auto* target = static_cast<WriteTarget*>(user);
  target->error = target->sink->write(std::span(static_cast<const uint8_t*>(bytes), length));
  return target->error == 0 ? 0 : SPNG_IO_ERROR;
}

}  // namespace

Status write_png(std::span<uint8_t> page, uint32_t bytes_per_row, uint32_t height, bool negative, ByteSink& sink) {
  // In the PNG a 0 bit is black: a drawn pixel, unless the page is shown negative.
  if (!negative) reverse_page(page);
  Context context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) return Status::failure(message::kSystemError, ENOMEM);
  WriteTarget target{&sink};
  spng_ihdr header{};
  header.width = 8 * bytes_per_row;
  header.height = height;
  header.bit_depth = 1;
  header.color_type = SPNG_COLOR_TYPE_GRAYSCALE;
  int error = spng_set_png_stream(context.get(), write_to_sink, &target);
  if (error == 0) error = spng_set_ihdr(context.get(), &header);
  if (error == 0) error = spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, kCompressionLevel);
  if (error == 0) error = spng_set_option(context.get(), SPNG_IMG_COMPRESSION_STRATEGY, kCompressionStrategy);
  if (error == 0) error = spng_set_option(context.get(), SPNG_FILTER_CHOICE, kFilterChoice);
  if (error == 0) {
    error = spng_encode_image(context.get(), page.data(), size_t(bytes_per_row) * height, SPNG_FMT_PNG,
                              SPNG_ENCODE_FINALIZE);
  }
  if (target.error != 0) return Status::failure(message::kSystemError, target.error);
  if (error == SPNG_EMEM) return Status::failure(message::kSystemError, ENOMEM);
  if (error != 0) return Status::failure(message::kSystemError, EINVAL);
  return Status::ok_status();
}

}  // namespace convert
