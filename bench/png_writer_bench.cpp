// The PNG writer in process on the pages of drawing files, beside libdeflate alone on the same
// unfiltered lines at the writer's first level: what the writer adds to the compression, with no
// file system in the way.
//
//   png_writer_bench [--rounds N] DRAWING...            a row a drawing, its page written again and again
//   png_writer_bench [--rounds N] --batch DRAWING...    one row: every page written once a round
//   png_writer_bench [--rounds N] --pieces R DRAWING... one row: libdeflate on every page whole, and
//       in pieces of R cell rows each compressed by a call of its own, and what its decompressor
//       makes of the pieces joined: libdeflate has no call that leaves a piece's last block open.
//
// A page written again and again runs faster than a batch of distinct ones (the branch
// predictor learns it), and the more so the smaller it is: costs against the page's height
// come from batches of distinct pages.
#include <libdeflate.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/byte_stream.h"
#include "convert/file_format.h"
#include "convert/png_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kWriterLevel = 7;     // write_png's first pass
constexpr size_t kChunkBytes = 57;  // signature, header, data, end: what a PNG adds to its zlib stream

struct Drawing {
  std::string name;
  uint32_t cells_across = 0, cell_rows = 0;
  Bytes page;
  Bytes lines;  // behind filter 0, drawn pixels black: what libdeflate gets alone
};

bool read_drawing(const char* path, Drawing& drawing) {
  std::ifstream file(path, std::ios::binary);
  const Bytes bytes((std::istreambuf_iterator<char>(file)), {});
  convert::MemorySource source(bytes);
  std::vector<uint8_t> work;
  const convert::PageRead read = convert::read_page(source, convert::kDrawingFile, {}, work);
  if (!file || !read.status.ok()) return false;
  drawing.name = path;
  drawing.name = drawing.name.substr(drawing.name.rfind('/') + 1);
  drawing.cells_across = read.page.cells_across;
  drawing.cell_rows = read.page.cell_rows;
  drawing.page.assign(read.page.bytes.begin(), read.page.bytes.end());
  const uint32_t across = drawing.cells_across;
  for (uint32_t y = 0; y < drawing.cell_rows * 8; ++y) {
    drawing.lines.push_back(0);
    for (uint32_t x = 0; x < across; ++x) drawing.lines.push_back(uint8_t(~drawing.page[y * across + x]));
  }
  return true;
}

class CountingSink final : public convert::ByteSink {
 public:
  int write(std::span<const uint8_t> bytes) override {
    written += bytes.size();
    return 0;
  }
  size_t written = 0;
};

struct Spread {
  double least, median, most;
};

Spread spread_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2], values.back()};
}

// Microseconds for `once` in each of `rounds` rounds, each long enough (about 20 ms) to be timed.
template <typename Work>
Spread rounds_of(int rounds, Work once) {
  int repeats = 1;
  for (;;) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < repeats; ++i) once();
    if (Clock::now() - start > std::chrono::milliseconds(20)) break;
    repeats *= 2;
  }
  std::vector<double> micros;
  for (int round = 0; round < rounds; ++round) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < repeats; ++i) once();
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / repeats);
  }
  return spread_of(micros);
}

size_t write_page(const Drawing& drawing) {
  CountingSink sink;
  if (!convert::write_png(drawing.page, drawing.cells_across, drawing.cell_rows * 8, false, sink).ok()) std::exit(1);
  return sink.written;
}

size_t compress_alone(libdeflate_compressor* compressor, const Drawing& drawing, Bytes& out) {
  return libdeflate_zlib_compress(compressor, drawing.lines.data(), drawing.lines.size(), out.data(), out.size());
}

// The page's lines, R cell rows at a time, each compressed to raw deflate by a call of its own
// and put one after the other in out; their total size.
size_t compress_in_pieces(libdeflate_compressor* compressor, const Drawing& drawing, uint32_t rows, Bytes& out) {
  const size_t piece = size_t(rows) * 8 * (drawing.cells_across + 1);
  size_t written = 0;
  for (size_t at = 0; at < drawing.lines.size(); at += piece) {
    const size_t bytes = std::min(piece, drawing.lines.size() - at);
    written += libdeflate_deflate_compress(compressor, drawing.lines.data() + at, bytes, out.data() + written,
                                           out.size() - written);
  }
  return written;
}

void print_each(libdeflate_compressor* compressor, const std::vector<Drawing>& drawings, int rounds) {
  std::printf(
      "| drawing | bytes | level %d alone | write_png, us (min / median / max) | alone, us | ours / alone |\n"
      "|---|---|---|---|---|---|\n",
      kWriterLevel);
  Bytes out(8u << 20);
  for (const Drawing& drawing : drawings) {
    const size_t bytes = write_page(drawing);
    const size_t alone_bytes = compress_alone(compressor, drawing, out) + kChunkBytes;
    const Spread ours = rounds_of(rounds, [&] { write_page(drawing); });
    const Spread alone = rounds_of(rounds, [&] { compress_alone(compressor, drawing, out); });
    std::printf("| %s | %zu | %zu | %.1f / %.1f / %.1f | %.1f | %.2f |\n", drawing.name.c_str(), bytes, alone_bytes,
                ours.least, ours.median, ours.most, alone.median, ours.median / alone.median);
  }
}

void print_batch(libdeflate_compressor* compressor, const std::vector<Drawing>& drawings, int rounds) {
  Bytes out(8u << 20);
  const Spread ours = rounds_of(rounds, [&] {
    for (const Drawing& drawing : drawings) write_page(drawing);
  });
  const Spread alone = rounds_of(rounds, [&] {
    for (const Drawing& drawing : drawings) compress_alone(compressor, drawing, out);
  });
  const double pages = double(drawings.size());
  const double ours_page = ours.median / pages;
  std::printf("| %zu pages of %u cell rows | %.0f / %.0f / %.0f | %.0f / %.0f / %.0f | %.2f | %.1f | %.2f |\n",
              drawings.size(), drawings[0].cell_rows, pages * 1e6 / ours.most, pages * 1e6 / ours.median,
              pages * 1e6 / ours.least, pages * 1e6 / alone.most, pages * 1e6 / alone.median, pages * 1e6 / alone.least,
              alone.median / ours.median, ours_page, ours_page / drawings[0].cell_rows);
}

void print_pieces(libdeflate_compressor* compressor, const std::vector<Drawing>& drawings, uint32_t rows, int rounds) {
  Bytes out(8u << 20), back(8u << 20);
  const Spread whole = rounds_of(rounds, [&] {
    for (const Drawing& drawing : drawings) compress_alone(compressor, drawing, out);
  });
  const Spread pieces = rounds_of(rounds, [&] {
    for (const Drawing& drawing : drawings) compress_in_pieces(compressor, drawing, rows, out);
  });
  size_t whole_bytes = 0, pieces_bytes = 0;
  for (const Drawing& drawing : drawings) {
    whole_bytes += compress_alone(compressor, drawing, out) + kChunkBytes;
    pieces_bytes += compress_in_pieces(compressor, drawing, rows, out) + 6 + kChunkBytes;  // with a zlib wrapper
  }
  // The first page's pieces joined, inflated as one raw deflate stream.
  const Drawing& first = drawings[0];
  const size_t joined = compress_in_pieces(compressor, first, rows, out);
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  size_t used = 0, made = 0;
  const libdeflate_result result =
      libdeflate_deflate_decompress_ex(decompressor, out.data(), joined, back.data(), back.size(), &used, &made);
  libdeflate_free_decompressor(decompressor);
  const double pages = double(drawings.size());
  std::printf(
      "| %zu pages of %u cell rows | %.1f | %.0f | %.1f | %.0f | %+.1f %% | %s%zu of %zu bytes: it stops after "
      "%zu of %zu |\n",
      drawings.size(), first.cell_rows, whole.median / pages, double(whole_bytes) / pages, pieces.median / pages,
      double(pieces_bytes) / pages, 100.0 * (double(pieces_bytes) - double(whole_bytes)) / double(whole_bytes),
      result == LIBDEFLATE_SUCCESS ? "" : "fails, ", made, first.lines.size(), used, joined);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  bool batch = false;
  uint32_t piece_rows = 0;
  std::vector<Drawing> drawings;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::max(3, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--batch") == 0) {
      batch = true;
    } else if (std::strcmp(argv[i], "--pieces") == 0 && i + 1 < argc) {
      piece_rows = uint32_t(std::max(1, std::atoi(argv[++i])));
    } else if (Drawing drawing; read_drawing(argv[i], drawing)) {
      drawings.push_back(std::move(drawing));
    } else {
      std::fprintf(stderr, "png_writer_bench: %s is no drawing\n", argv[i]);
      return 1;
    }
  }
  if (drawings.empty()) {
    std::fprintf(stderr, "usage: png_writer_bench [--rounds N] [--batch | --pieces R] DRAWING...\n");
    return 2;
  }
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(kWriterLevel);
  if (piece_rows > 0) {
    print_pieces(compressor, drawings, piece_rows, rounds);
  } else if (batch) {
    print_batch(compressor, drawings, rounds);
  } else {
    print_each(compressor, drawings, rounds);
  }
  libdeflate_free_compressor(compressor);
  return 0;
}
