// The speaker through timer channel 2 and port 0x61, timed by the BIOS tick counter.
#include "textui/screen.h"
#include "textui/screen_internal.h"

namespace textui {

namespace {

constexpr uint32_t kTimerHz = 1193180;
constexpr uint16_t kSpeakerPort = 0x61;
constexpr uint16_t kTimerControlPort = 0x43;
constexpr uint16_t kTimerChannel2Port = 0x42;
// The control byte picks channel 2, low byte then high byte, mode 3 and binary counting, which is
// why tone sends the divisor as two writes, low half first.
constexpr uint8_t kChannel2SquareWave = 0xB6;
constexpr uint8_t kSpeakerGateBits = 0x03;
constexpr uint64_t kWaitPauseUs = 1000;

void speaker_off() {
  pc::Machine& machine = pc::current();
  machine.port_out(kSpeakerPort, uint8_t(machine.port_in(kSpeakerPort) & ~kSpeakerGateBits));
  machine.port_out(kTimerControlPort, kChannel2SquareWave);
}

uint16_t ticks_now() { return peek_word(pc::bda::kSegment, pc::bda::kTickCounter); }

}  // namespace

// A frequency of 0 skips the timer and only waits, which makes a rest; a negative one sounds like
// its absolute value. Both paths end with the speaker off.
void tone(int frequency_hz, int ticks) {
  pc::Machine& machine = pc::current();
  if (frequency_hz != 0) {
    // The timer divides its clock by this: 500 Hz gives 1193180 / 500 = 2386, or 0x0952, sent as
    // 0x52 and then 0x09.
    const uint32_t divisor = kTimerHz / uint32_t(frequency_hz < 0 ? -frequency_hz : frequency_hz);
    machine.port_out(kSpeakerPort, uint8_t(machine.port_in(kSpeakerPort) & ~kSpeakerGateBits));
    machine.port_out(kTimerControlPort, kChannel2SquareWave);
    machine.port_out(kTimerChannel2Port, uint8_t(divisor & 0xFF));
    machine.port_out(kTimerChannel2Port, uint8_t((divisor >> 8) & 0xFF));
    // The gate opens only after the whole divisor is written, so the old pitch is not heard.
    machine.port_out(kSpeakerPort, uint8_t(machine.port_in(kSpeakerPort) | kSpeakerGateBits));
  }
  // Counting changes of the counter, not its value, keeps the wait right across midnight.
  uint16_t seen = ticks_now();
  for (int i = 0; i < ticks; ++i) {
    while (ticks_now() == seen) machine.clock().sleep_us(kWaitPauseUs);
    ++seen;
  }
  speaker_off();
}

void beep_error() { tone(500, 4); }

void beep_short() { tone(500, 2); }

uint16_t peek_word(uint16_t segment, uint16_t offset) { return pc::current().read_word(segment, offset); }

}  // namespace textui
