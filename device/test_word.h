#pragma once
// The input/output test: the panel's switches force the unit's outputs through a
// 32-bit test word (command 0x17); the unit answers with its own word, shown as
// lamps, and while the test runs the poll sends that word back on every tick.
//
// The word, bit 0 the least significant:
//   0-11   the twelve output switches, 1 while a switch is off (a lamp shows
//          "on" when its bit is 0)
//   12-17  six switches, the bit equals the switch (the lamp shows the bit)
//   18-27  reported by the unit: ten inputs, a lamp lit when its bit is 0
//   28-31  sent back as last received

#include <atomic>
#include <cstdint>

#include "runtime/panel_handle.h"
#include "runtime/types.h"
#include "ui/test_panel.h"

namespace wirak {

// The word last received from the unit, or last built from the panel. Written
// by the callbacks (user-interface thread) and the answer handler (response
// thread) without further order: the next answer overwrites it anyway.
extern std::atomic<uint32_t> TestWord;
// 1: answers 0x17 are ignored and the poll sends nothing (1 at start-up).
// Written by the callbacks and the loss-of-link handling.
extern std::atomic<uint32_t> TestPollingStopped;
// 1: an answer has come and the next tick may send TestWord again. Set by the
// answer handler, cleared by the sender and the poll step.
extern std::atomic<uint32_t> TestWordReady;
// The panel's handle, -1 while it is not loaded; user-interface thread writes.
extern SharedPanelHandle<TestPanelControl> testPanel;

// Callbacks: the main panel's button, the test on/off switch, the 18 switches,
// the close button.
int test_wirak(int panel, int control, UiEvent event, int data1, int data2);
int Test_wewy(int panel, int control, UiEvent event, int data1, int data2);
int setup_test(int panel, int control, UiEvent event, int data1, int data2);
int exit_test(int panel, int control, UiEvent event, int data1, int data2);

// The word with bits 0-17 from the switches, bits 18-31 as they are in `word`.
uint32_t buildTestWord(uint32_t word, const int (&outputs)[12], const int (&indicators)[6]);

// The poll cycle's step: the unit's last word sent back. User-interface thread.
void pollTestWord();

// Answer 0x17: the unit's word to the lamps. Response thread.
void handleTestWordAnswer();
// An answer 0x17 too short for the word: nothing shown, the poll may ask again.
void testWordAnswerShort();

// Loss of link: the test stops and its switch goes off.
void stopTestOnLinkLoss();

void resetTestToStartup();

}  // namespace wirak
