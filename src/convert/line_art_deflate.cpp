#include "convert/line_art_deflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace convert {

namespace {

constexpr size_t kWindowBytes = 32768;
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 258;
constexpr int kHashBits = 14;
// Positions inside a match longer than this are not hashed: a long match is a repeated line
// or a white run, whose bytes the line-above and run candidates find again without a hash.
constexpr size_t kHashedMatchLength = 32;
// Bounds a block's token buffer whatever the page's height; a full page is one block.
constexpr size_t kBlockTokens = 16384;
constexpr size_t kStoredChunkBytes = 65535;

constexpr int kLiteralLengthSymbols = 286;
constexpr int kDistanceSymbols = 30;
constexpr int kCodeLengthSymbols = 19;
constexpr int kEndOfBlock = 256;
constexpr int kFirstLengthSymbol = 257;
constexpr int kMaxCodeBits = 15;
constexpr int kMaxCodeLengthBits = 7;
constexpr int kRepeatPrevious = 16, kRepeatZeros = 17, kRepeatManyZeros = 18;

constexpr std::array<uint8_t, kCodeLengthSymbols> kCodeLengthOrder{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                   11, 4,  12, 3, 13, 2, 14, 1, 15};
constexpr std::array<uint8_t, kCodeLengthSymbols> kCodeLengthExtraBits{0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                       0, 0, 0, 0, 0, 0, 2, 3, 7};

// The 29 length codes and 30 distance codes: base value and extra bits of each.
struct CodeRange {
  uint16_t base;
  uint8_t extra_bits;
};

constexpr std::array<CodeRange, 29> length_ranges() {
  std::array<CodeRange, 29> ranges{};
  uint16_t base = 3;
  for (int code = 0; code < 28; ++code) {
    uint8_t extra = code < 8 ? 0 : uint8_t(code / 4 - 1);
    ranges[code] = {base, extra};
    base = uint16_t(base + (1 << extra));
  }
  ranges[28] = {258, 0};  // 258 has a code of its own, with no extra bits
  return ranges;
}

constexpr std::array<CodeRange, kDistanceSymbols> distance_ranges() {
  std::array<CodeRange, kDistanceSymbols> ranges{};
  uint32_t base = 1;
  for (int code = 0; code < kDistanceSymbols; ++code) {
    uint8_t extra = code < 4 ? 0 : uint8_t(code / 2 - 1);
    ranges[code] = {uint16_t(base), extra};
    base += 1u << extra;
  }
  return ranges;
}

constexpr std::array<CodeRange, 29> kLengthRanges = length_ranges();
constexpr std::array<CodeRange, kDistanceSymbols> kDistanceRanges = distance_ranges();

// The length code of every match length, 3 to 258.
constexpr std::array<uint8_t, kMaxMatch + 1> length_codes() {
  std::array<uint8_t, kMaxMatch + 1> codes{};
  for (int code = 0; code < 29; ++code) {
    int end = code == 27 ? 258 : kLengthRanges[code].base + (1 << kLengthRanges[code].extra_bits);
    for (int length = kLengthRanges[code].base; length < end && length <= int(kMaxMatch); ++length) {
      codes[length] = uint8_t(code);
    }
  }
  return codes;
}

constexpr std::array<uint8_t, kMaxMatch + 1> kLengthCodes = length_codes();

int distance_code(uint32_t distance) {
  if (distance <= 4) return int(distance - 1);
  const uint32_t offset = distance - 1;
  const int top = std::bit_width(offset) - 1;  // 2 or more here
  return 2 * top + int((offset >> (top - 1)) & 1);
}

// A literal (distance 0) or a match of length bytes distance back.
struct Token {
  uint16_t length_or_byte;
  uint16_t distance;
};

struct Block {
  std::vector<Token> tokens;
  std::array<uint32_t, kLiteralLengthSymbols> literal_length_counts{};
  std::array<uint32_t, kDistanceSymbols> distance_counts{};

  void clear() {
    tokens.clear();
    literal_length_counts.fill(0);
    distance_counts.fill(0);
    literal_length_counts[kEndOfBlock] = 1;
  }
  void add_literal(uint8_t byte) {
    tokens.push_back({byte, 0});
    ++literal_length_counts[byte];
  }
  void add_match(size_t length, size_t distance) {
    tokens.push_back({uint16_t(length), uint16_t(distance)});
    ++literal_length_counts[kFirstLengthSymbol + kLengthCodes[length]];
    ++distance_counts[distance_code(uint32_t(distance))];
  }
};

// Bytes equal at a and b, up to limit; b is before a, so a run may overlap itself.
size_t match_length(const uint8_t* a, const uint8_t* b, size_t limit) {
  size_t length = 0;
  while (length + 8 <= limit) {
    uint64_t x, y;
    std::memcpy(&x, a + length, 8);
    std::memcpy(&y, b + length, 8);
    if (x != y) return length + size_t(std::countr_zero(x ^ y) / 8);
    length += 8;
  }
  while (length < limit && a[length] == b[length]) ++length;
  return length;
}

// Greedy LZ77 over the whole input: the line above, the byte before (a run) and the last
// position with the same four bytes are the candidates; the longest wins, the line above on
// a tie. One candidate per hash keeps the search to a few compares a byte.
class MatchFinder {
 public:
  MatchFinder(std::span<const uint8_t> data, size_t row_bytes)
      : data_(data), row_bytes_(row_bytes), last_seen_(size_t(1) << kHashBits, 0) {}

  // Adds tokens from position on until the block is full or the data ends; where it stopped.
  size_t fill(Block& block, size_t position) {
    const size_t size = data_.size();
    while (position < size && block.tokens.size() < kBlockTokens) {
      const size_t limit = std::min(kMaxMatch, size - position);
      size_t best_length = 0, best_distance = 0;
      consider(position, row_bytes_, limit, best_length, best_distance);
      if (best_length < limit) consider(position, 1, limit, best_length, best_distance);
      if (position + 4 <= size) {
        uint32_t& seen = last_seen_[hash(position)];
        const size_t candidate = seen;
        seen = uint32_t(position + 1);
        if (best_length < limit && candidate != 0) {
          consider(position, position + 1 - candidate, limit, best_length, best_distance);
        }
      }
      if (best_length < kMinMatch) {
        block.add_literal(data_[position]);
        ++position;
        continue;
      }
      block.add_match(best_length, best_distance);
      if (best_length <= kHashedMatchLength) remember(position + 1, position + best_length);
      position += best_length;
    }
    return position;
  }

 private:
  uint32_t hash(size_t position) const {
    uint32_t word;
    std::memcpy(&word, data_.data() + position, 4);
    return (word * 0x9E3779B1u) >> (32 - kHashBits);
  }

  void remember(size_t from, size_t to) {
    to = std::min(to, data_.size() >= 4 ? data_.size() - 3 : 0);
    for (size_t position = from; position < to; ++position) last_seen_[hash(position)] = uint32_t(position + 1);
  }

  void consider(size_t position, size_t distance, size_t limit, size_t& best_length, size_t& best_distance) const {
    if (distance == 0 || distance > position || distance > kWindowBytes || distance == best_distance) return;
    const uint8_t* here = data_.data() + position;
    const size_t length = match_length(here, here - distance, limit);
    if (length > best_length) {
      best_length = length;
      best_distance = distance;
    }
  }

  std::span<const uint8_t> data_;
  size_t row_bytes_;
  std::vector<uint32_t> last_seen_;  // position + 1 of the last four bytes with each hash; 0 for none
};

// Bits go out least significant first, as DEFLATE packs them.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

  void put(uint32_t bits, int count) {
    buffer_ |= uint64_t(bits) << filled_;
    filled_ += count;
    if (filled_ >= 32) {
      const uint32_t word = uint32_t(buffer_);
      out_.insert(out_.end(), {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)});
      buffer_ >>= 32;
      filled_ -= 32;
    }
  }

  // Pads to a byte boundary and hands out every byte held.
  void align() {
    for (; filled_ > 0; filled_ -= std::min(filled_, 8)) {
      out_.push_back(uint8_t(buffer_));
      buffer_ >>= 8;
    }
    buffer_ = 0;
  }

  void put_bytes(std::span<const uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }

 private:
  std::vector<uint8_t>& out_;
  uint64_t buffer_ = 0;
  int filled_ = 0;
};

}  // namespace

void huffman_code_lengths(std::span<const uint32_t> counts, int limit, std::span<uint8_t> lengths) {
  std::fill(lengths.begin(), lengths.end(), 0);
  std::array<uint16_t, kLiteralLengthSymbols> symbols;
  size_t used = 0;
  for (size_t symbol = 0; symbol < counts.size(); ++symbol) {
    if (counts[symbol] != 0) symbols[used++] = uint16_t(symbol);
  }
  if (used < 2) {
    lengths[0] = 1;
    lengths[used == 1 && symbols[0] != 0 ? symbols[0] : 1] = 1;
    return;
  }
  std::sort(symbols.begin(), symbols.begin() + used,
            [&](uint16_t a, uint16_t b) { return counts[a] != counts[b] ? counts[a] < counts[b] : a < b; });

  // Two queues: leaves in order of count, then the inner nodes in the order they are made.
  std::array<uint32_t, 2 * kLiteralLengthSymbols> weight;
  std::array<uint16_t, 2 * kLiteralLengthSymbols> parent;
  for (size_t leaf = 0; leaf < used; ++leaf) weight[leaf] = counts[symbols[leaf]];
  size_t next_leaf = 0, next_inner = used;
  auto take_smallest = [&](size_t made) {
    if (next_leaf < used && (next_inner >= made || weight[next_leaf] <= weight[next_inner])) return next_leaf++;
    return next_inner++;
  };
  const size_t root = 2 * used - 2;
  for (size_t made = used; made <= root; ++made) {
    const size_t first = take_smallest(made), second = take_smallest(made);
    weight[made] = weight[first] + weight[second];
    parent[first] = parent[second] = uint16_t(made);
  }
  std::array<uint8_t, 2 * kLiteralLengthSymbols> depth;
  depth[root] = 0;
  for (size_t node = root; node-- > 0;) depth[node] = uint8_t(depth[parent[node]] + 1);

  // Too deep: clamp, then lengthen the rarest shorter codes until the Kraft sum fits, then
  // shorten the deepest codes back into any room that leaves.
  const uint32_t full = 1u << limit;
  uint32_t kraft = 0;
  for (size_t leaf = 0; leaf < used; ++leaf) {
    depth[leaf] = std::min<uint8_t>(depth[leaf], uint8_t(limit));
    kraft += full >> depth[leaf];
  }
  while (kraft > full) {
    for (size_t leaf = 0; leaf < used; ++leaf) {
      if (depth[leaf] < limit) {
        ++depth[leaf];
        kraft -= full >> depth[leaf];
        break;
      }
    }
  }
  while (kraft < full) {
    for (size_t leaf = used; leaf-- > 0;) {
      if (depth[leaf] > 1 && kraft + (full >> depth[leaf]) <= full) {
        kraft += full >> depth[leaf];
        --depth[leaf];
      }
    }
  }
  for (size_t leaf = 0; leaf < used; ++leaf) lengths[symbols[leaf]] = depth[leaf];
}

namespace {

uint16_t reversed(uint32_t code, int length) {
  uint32_t out = 0;
  for (int bit = 0; bit < length; ++bit, code >>= 1) out = out << 1 | (code & 1);
  return uint16_t(out);
}

// Canonical codes for lengths, bit-reversed so that they go out first bit first.
void canonical_codes(std::span<const uint8_t> lengths, std::span<uint16_t> codes) {
  std::array<uint16_t, kMaxCodeBits + 1> length_counts{};
  for (uint8_t length : lengths) ++length_counts[length];
  length_counts[0] = 0;
  std::array<uint32_t, kMaxCodeBits + 1> next{};
  uint32_t code = 0;
  for (int bits = 1; bits <= kMaxCodeBits; ++bits) {
    code = (code + length_counts[bits - 1]) << 1;
    next[bits] = code;
  }
  for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    if (lengths[symbol] != 0) codes[symbol] = reversed(next[lengths[symbol]]++, lengths[symbol]);
  }
}

template <size_t N>
struct HuffmanCode {
  std::array<uint8_t, N> lengths{};
  std::array<uint16_t, N> codes{};

  void build(std::span<const uint32_t, N> counts, int limit) {
    huffman_code_lengths(counts, limit, lengths);
    canonical_codes(lengths, codes);
  }
  void put(BitWriter& bits, size_t symbol) const { bits.put(codes[symbol], lengths[symbol]); }
};

// The lengths of both codes as code-length symbols: runs of a length as 16, of zeros as 17
// and 18; a run may go on from the literal/length lengths into the distance lengths.
struct CodeLengthItem {
  uint8_t symbol;
  uint8_t extra;
};

std::vector<CodeLengthItem> code_length_items(std::span<const uint8_t> lengths) {
  std::vector<CodeLengthItem> items;
  for (size_t at = 0; at < lengths.size();) {
    const uint8_t length = lengths[at];
    size_t run = 1;
    while (at + run < lengths.size() && lengths[at + run] == length) ++run;
    at += run;
    if (length == 0) {
      for (; run >= 11; run -= std::min<size_t>(run, 138)) {
        items.push_back({kRepeatManyZeros, uint8_t(std::min<size_t>(run, 138) - 11)});
      }
      if (run >= 3)
        items.push_back({kRepeatZeros, uint8_t(run - 3)});
      else
        for (; run > 0; --run) items.push_back({0, 0});
      continue;
    }
    items.push_back({length, 0});
    for (--run; run >= 3; run -= std::min<size_t>(run, 6)) {
      items.push_back({kRepeatPrevious, uint8_t(std::min<size_t>(run, 6) - 3)});
    }
    for (; run > 0; --run) items.push_back({length, 0});
  }
  return items;
}

// The codes of one block with a dynamic header: its cost in bits and how to write it.
class DynamicBlock {
 public:
  explicit DynamicBlock(const Block& block) {
    literal_length_.build(block.literal_length_counts, kMaxCodeBits);
    distance_.build(block.distance_counts, kMaxCodeBits);
    literal_lengths_used_ = kLiteralLengthSymbols;
    while (literal_length_.lengths[literal_lengths_used_ - 1] == 0) --literal_lengths_used_;
    distances_used_ = kDistanceSymbols;
    while (distances_used_ > 1 && distance_.lengths[distances_used_ - 1] == 0) --distances_used_;

    std::vector<uint8_t> lengths(literal_length_.lengths.begin(),
                                 literal_length_.lengths.begin() + literal_lengths_used_);
    lengths.insert(lengths.end(), distance_.lengths.begin(), distance_.lengths.begin() + distances_used_);
    items_ = code_length_items(lengths);
    std::array<uint32_t, kCodeLengthSymbols> counts{};
    for (const CodeLengthItem& item : items_) ++counts[item.symbol];
    code_length_.build(counts, kMaxCodeLengthBits);
    code_lengths_sent_ = kCodeLengthSymbols;
    while (code_lengths_sent_ > 4 && code_length_.lengths[kCodeLengthOrder[code_lengths_sent_ - 1]] == 0) {
      --code_lengths_sent_;
    }
  }

  uint64_t header_bits() const {
    uint64_t bits = 3 + 5 + 5 + 4 + 3 * uint64_t(code_lengths_sent_);
    for (const CodeLengthItem& item : items_) {
      bits += code_length_.lengths[item.symbol] + kCodeLengthExtraBits[item.symbol];
    }
    return bits;
  }

  void write_header(bool final, BitWriter& bits) const {
    bits.put(final ? 1 : 0, 1);
    bits.put(2, 2);
    bits.put(uint32_t(literal_lengths_used_ - kFirstLengthSymbol), 5);
    bits.put(uint32_t(distances_used_ - 1), 5);
    bits.put(uint32_t(code_lengths_sent_ - 4), 4);
    for (size_t at = 0; at < code_lengths_sent_; ++at) bits.put(code_length_.lengths[kCodeLengthOrder[at]], 3);
    for (const CodeLengthItem& item : items_) {
      code_length_.put(bits, item.symbol);
      if (kCodeLengthExtraBits[item.symbol] != 0) bits.put(item.extra, kCodeLengthExtraBits[item.symbol]);
    }
  }

  const HuffmanCode<kLiteralLengthSymbols>& literal_length() const { return literal_length_; }
  const HuffmanCode<kDistanceSymbols>& distance() const { return distance_; }

 private:
  HuffmanCode<kLiteralLengthSymbols> literal_length_;
  HuffmanCode<kDistanceSymbols> distance_;
  HuffmanCode<kCodeLengthSymbols> code_length_;
  std::vector<CodeLengthItem> items_;
  size_t literal_lengths_used_ = 0, distances_used_ = 0, code_lengths_sent_ = 0;
};

// The fixed code of DEFLATE, for blocks too small to pay for a header.
struct FixedCodes {
  HuffmanCode<kLiteralLengthSymbols + 2> literal_length;
  HuffmanCode<kDistanceSymbols> distance;

  FixedCodes() {
    for (int symbol = 0; symbol < kLiteralLengthSymbols + 2; ++symbol) {
      literal_length.lengths[symbol] = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
    }
    distance.lengths.fill(5);
    canonical_codes(literal_length.lengths, literal_length.codes);
    canonical_codes(distance.lengths, distance.codes);
  }
};

const FixedCodes& fixed_codes() {
  static const FixedCodes codes;
  return codes;
}

// Bits of a block's tokens under the given code lengths, end of block included.
template <typename LiteralLength, typename Distance>
uint64_t body_bits(const Block& block, const LiteralLength& literal_length, const Distance& distance) {
  uint64_t bits = literal_length.lengths[kEndOfBlock];
  for (int symbol = 0; symbol < kLiteralLengthSymbols; ++symbol) {
    uint32_t extra = symbol >= kFirstLengthSymbol ? kLengthRanges[symbol - kFirstLengthSymbol].extra_bits : 0;
    bits += uint64_t(block.literal_length_counts[symbol]) * (literal_length.lengths[symbol] + extra);
  }
  for (int symbol = 0; symbol < kDistanceSymbols; ++symbol) {
    bits += uint64_t(block.distance_counts[symbol]) * (distance.lengths[symbol] + kDistanceRanges[symbol].extra_bits);
  }
  return bits;
}

template <typename LiteralLength, typename Distance>
void write_tokens(const Block& block, const LiteralLength& literal_length, const Distance& distance, BitWriter& bits) {
  for (const Token& token : block.tokens) {
    if (token.distance == 0) {
      literal_length.put(bits, token.length_or_byte);
      continue;
    }
    const int length_code = kLengthCodes[token.length_or_byte];
    literal_length.put(bits, size_t(kFirstLengthSymbol + length_code));
    const CodeRange& length_range = kLengthRanges[length_code];
    if (length_range.extra_bits != 0) bits.put(token.length_or_byte - length_range.base, length_range.extra_bits);
    const int distance_symbol = distance_code(token.distance);
    distance.put(bits, size_t(distance_symbol));
    const CodeRange& distance_range = kDistanceRanges[distance_symbol];
    if (distance_range.extra_bits != 0) bits.put(token.distance - distance_range.base, distance_range.extra_bits);
  }
  literal_length.put(bits, kEndOfBlock);
}

uint64_t stored_bits(size_t bytes) {
  const size_t chunks = std::max<size_t>(1, (bytes + kStoredChunkBytes - 1) / kStoredChunkBytes);
  return 8 * (uint64_t(bytes) + 5 * chunks);
}

void write_stored(std::span<const uint8_t> bytes, bool final, BitWriter& bits) {
  do {
    const size_t length = std::min(bytes.size(), kStoredChunkBytes);
    bits.put(final && length == bytes.size() ? 1 : 0, 1);
    bits.put(0, 2);
    bits.align();
    bits.put_bytes(
        std::array<uint8_t, 4>{uint8_t(length), uint8_t(length >> 8), uint8_t(~length), uint8_t(~length >> 8)});
    bits.put_bytes(bytes.first(length));
    bytes = bytes.subspan(length);
  } while (!bytes.empty());
}

// One block in whichever form is shortest: dynamic codes, the fixed code or stored.
void write_block(const Block& block, std::span<const uint8_t> bytes, bool final, BitWriter& bits) {
  const DynamicBlock dynamic(block);
  const FixedCodes& fixed = fixed_codes();
  const uint64_t dynamic_bits = dynamic.header_bits() + body_bits(block, dynamic.literal_length(), dynamic.distance());
  const uint64_t fixed_bits = 3 + body_bits(block, fixed.literal_length, fixed.distance);
  if (stored_bits(bytes.size()) < std::min(dynamic_bits, fixed_bits)) {
    write_stored(bytes, final, bits);
  } else if (fixed_bits <= dynamic_bits) {
    bits.put(final ? 1 : 0, 1);
    bits.put(1, 2);
    write_tokens(block, fixed.literal_length, fixed.distance, bits);
  } else {
    dynamic.write_header(final, bits);
    write_tokens(block, dynamic.literal_length(), dynamic.distance(), bits);
  }
}

void put_big_endian32(std::vector<uint8_t>& out, uint32_t value) {
  out.insert(out.end(), {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)});
}

}  // namespace

void append_line_art_zlib(std::span<const uint8_t> data, size_t row_bytes, std::vector<uint8_t>& out) {
  out.insert(out.end(), {0x78, 0x01});  // deflate, 32 KiB window, fastest; the check bits make it a multiple of 31
  BitWriter bits(out);
  MatchFinder finder(data, row_bytes);
  Block block;
  block.tokens.reserve(std::min(kBlockTokens, data.size()));
  size_t position = 0;
  do {
    const size_t start = position;
    block.clear();
    position = finder.fill(block, position);
    write_block(block, data.subspan(start, position - start), position == data.size(), bits);
  } while (position < data.size());
  bits.align();
  put_big_endian32(out, uint32_t(libdeflate_adler32(1, data.data(), data.size())));
}

}  // namespace convert
