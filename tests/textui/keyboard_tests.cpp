/*
 * Queues key words on a test machine's presenter and checks what the textui keyboard calls make of
 * them: the code, the return value, the tones and the echo on the screen. The calls take keys in
 * the order they were queued, so each test queues its keys before it reads. Most tests build a
 * machine of their own, or one for each case, which keeps keys and tones apart. The hooks belong
 * to no machine and outlive it, so the test that sets them has to put empty ones back.
 */
#include "textui/keyboard.h"

#include <gtest/gtest.h>

#include <string>

#include "host_base/key_words.h"
#include "test_machine.h"

namespace {

using testing_support::TestMachine;
using namespace textui;
namespace keys = pc::keys;

// keys::word takes the scan code first and the character second; only the character counts here.
// Codes 8 to 13, 27 and the printable ASCII ones in the table pass. Codes 1, 31, 0x7F and the high
// ones come back as 0, with one tone.
TEST(KeyRead, FilterTable) {
  struct Case {
    uint16_t word;
    int16_t code;
    bool beeps;
  };
  const Case cases[] = {
      {keys::for_ascii('a'), 'a', false},
      {keys::for_ascii('Z'), 'Z', false},
      {keys::for_ascii('7'), '7', false},
      {keys::for_ascii('.'), '.', false},
      {keys::kSpace, ' ', false},
      {keys::kEscape, 27, false},
      {keys::kTab, 9, false},
      {keys::kEnter, 13, false},
      {keys::kBackspace, 8, false},
      {keys::word(0x24, 10), 10, false},
      {keys::word(0, 11), 11, false},
      {keys::word(0, 12), 12, false},
      {keys::for_ascii(1), 0, true},
      {keys::word(0x0E, 0x7F), 0, true},
      {keys::for_high_character(128), 0, true},
      {keys::for_high_character(255), 0, true},
      {keys::word(0, 31), 0, true},
  };
  for (const Case& c : cases) {
    // A new machine for each case, so the tones counted are those of this key alone.
    TestMachine pc;
    pc.presenter.push_key(c.word);
    EXPECT_EQ(key_read(), c.code) << std::hex << "key word 0x" << c.word;
    EXPECT_EQ(pc.presenter.tones().size(), c.beeps ? 1u : 0u) << std::hex << "key word 0x" << c.word;
  }
}

TEST(KeyRead, ExtendedKeysAreNegativeScanCodes) {
  struct Case {
    uint16_t word;
    int16_t code;
  };
  // Three different words stand for one code: Ctrl-C, Ctrl-Break and scan code 3 with character 0
  // all read as kKeyCtrlC.
  const Case cases[] = {{keys::kUp, kKeyUp},
                        {keys::kShiftTab, kKeyShiftTab},
                        {keys::function_key(1), kKeyF1},
                        {keys::function_key(10), kKeyF10},
                        {*keys::for_alt('d'), kKeyAltD},
                        {keys::kCtrlC, kKeyCtrlC},
                        {keys::kCtrlBreak, kKeyCtrlC},
                        {keys::word(0x03, 0), kKeyCtrlC}};
  for (const Case& c : cases) {
    TestMachine pc;
    pc.presenter.push_key(c.word);
    EXPECT_EQ(key_read(), c.code) << std::hex << "key word 0x" << c.word;
  }
}

// Kept outside the test so that the hook, a lambda without captures, can write to it.
int16_t seen_by_hook = 0;

TEST(KeyRead, HooksSeeAndMayConsumeExtendedKeys) {
  TestMachine pc;
  extended_key_hook = [](int16_t& code) {
    seen_by_hook = code;
    if (code == kKeyAltD) code = 0;
  };
  // The index counts from 0, so entry 2 belongs to F3. The key comes back as the code the hook
  // puts in its place.
  function_key_hook[2] = [](int16_t& code) { code = kKeyHome; };
  pc.presenter.push_keys({*keys::for_alt('d'), keys::kUp, keys::function_key(3), keys::function_key(1)});
  // The hook set the code to 0, and that is what the caller gets; the read does not go on to the
  // next key.
  EXPECT_EQ(key_read(), 0);
  EXPECT_EQ(key_read(), kKeyUp);
  EXPECT_EQ(seen_by_hook, kKeyUp);
  EXPECT_EQ(key_read(), kKeyHome);
  // Cleared first, so that a value found after F1 could only come from that key.
  seen_by_hook = 0;
  EXPECT_EQ(key_read(), kKeyF1);
  EXPECT_EQ(seen_by_hook, 0);  // function keys do not reach the application's hook
  // Hooks that do nothing take the place of these, or later tests would lose Alt-D and F3.
  extended_key_hook = [](int16_t&) {};
  function_key_hook[2] = [](int16_t&) {};
}

// Returns -1 with the code untouched when no key waits, 1 for an extended key and 0 for a
// character. The up arrow arrives as its plain scan code 72, not as kKeyUp. A character the filter
// rejects still returns 0, with code 0.
TEST(KeyPoll, EmptyBufferOrPositiveExtendedCode) {
  TestMachine pc;
  int16_t code = 99;
  EXPECT_EQ(key_poll(code), -1);
  EXPECT_EQ(code, 99);
  pc.presenter.push_keys({keys::kUp, keys::for_ascii('q'), keys::for_ascii(1)});
  EXPECT_EQ(key_poll(code), 1);
  EXPECT_EQ(code, 72);
  EXPECT_EQ(key_poll(code), 0);
  EXPECT_EQ(code, 'q');
  EXPECT_EQ(key_poll(code), 0);
  EXPECT_EQ(code, 0);
}

TEST(KeyFlushRead, DropsKeysTypedAhead) {
  TestMachine pc;
  pc.presenter.type("abc");
  pc.presenter.pause(2);  // one empty check ends the typing, one the flush
  pc.presenter.push_key(keys::kDown);
  int16_t code = 0;
  // An extended key returns 1 as with key_poll, but its code has the form key_read gives.
  EXPECT_EQ(key_flush_read(code), 1);
  EXPECT_EQ(code, kKeyDown);
  EXPECT_EQ(key_waiting(), 0);
}

// However many keys came before it, in the BIOS buffer or still with the presenter, a flush
// drops them all: type-ahead never answers the question that follows.
TEST(KeyFlushRead, DropsEveryKeyTypedAheadHoweverMany) {
  // The BIOS buffer holds 15 keys, so 15 and 16 lie on either side of its limit and 40 and 100
  // leave many keys with the presenter.
  for (const size_t typed : {1u, 15u, 16u, 40u, 100u}) {
    TestMachine pc;
    pc.presenter.type(std::string(typed, 'x'));
    pc.presenter.pause(2);
    pc.presenter.push_key(keys::kDown);
    int16_t code = 0;
    EXPECT_EQ(key_flush_read(code), 1) << typed << " keys typed ahead";
    EXPECT_EQ(code, kKeyDown) << typed << " keys typed ahead";
    EXPECT_EQ(pc.presenter.keys_left(), 0u) << typed << " keys typed ahead";
  }
}

// Returns 1 for an extended key and 0 for a character, also for one the filter turns into 0. The i
// stands right after the h, so neither the arrow nor the rejected key wrote anything or moved the
// cursor.
TEST(KeyReadEcho, EchoesCharactersOnly) {
  TestMachine pc;
  pc.presenter.type("h");
  pc.presenter.push_keys({keys::kLeft, keys::for_ascii(2), keys::for_ascii('i')});
  int16_t code = 0;
  EXPECT_EQ(key_read_echo(code), 0);
  EXPECT_EQ(key_read_echo(code), 1);
  EXPECT_EQ(code, kKeyLeft);
  EXPECT_EQ(key_read_echo(code), 0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(key_read_echo(code), 0);
  EXPECT_EQ(pc.text(0, 0, 3), "hi ");
}

}  // namespace
