#pragma once
// The oscillograph: four of the unit's signals live, written from left to right
// over 160 samples and then begun again from the left. The poll timer asks for
// the samples with command 13, one request at a time: a unit of variant 3 or 4
// answers 16 samples per channel, an older one a single sample per channel.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/i18n.h"
#include "runtime/panel_handle.h"
#include "runtime/types.h"
#include "ui/oscillograph_panel.h"

namespace wirak {

// 1: answers 13 are ignored and the poll asks for nothing (1 at start-up).
// Written by the callbacks and the shell (user-interface thread) and by the
// loss-of-link handling (execution or response thread).
extern std::atomic<uint32_t> OscillographStopped;
// 1 once the answer to the last sample request has been handled: the next poll
// tick may ask again. Set by the answer handler (response thread), cleared by
// the poll step and the callbacks (user-interface thread).
extern std::atomic<uint32_t> OscResponseDone;
// The x position of the next sample or block, sent with each request; and where
// the next block's drawing starts (variant 3 and above). Advanced by the answer
// handler, reset by the poll step and osc_okno; the OscResponseDone hand-over
// keeps the two threads from writing at once.
extern std::atomic<uint8_t> OscSampleIndex;
extern std::atomic<uint8_t> OscBlockStart;
// The panel's handle, -1 while it is not loaded. Written on the user-interface
// thread, read by the answer handler before it draws.
extern SharedPanelHandle<OscillographPanelControl> oscillographPanel;

// Trace colours of channels 1 to 4: red, yellow, blue, black.
inline constexpr int kOscChannelColours[4] = {0xFF0000, 0xFFFF00, 0x0000FF, 0x000000};
// The legend's names of the four channels, with their units (raw sample values).
inline constexpr const char* kOscChannelNames[4] = {N_("Kanał 1 [-]"), N_("Kanał 2 [-]"),
                                                    N_("Kanał 3 [-]"), N_("Kanał 4 [-]")};

// Callbacks. osc_okno is the main panel's button; the others are the panel's.
int osc_okno(int panel, int control, UiEvent event, int data1, int data2);
int stop_osc(int panel, int control, UiEvent event, int data1, int data2);
int skala_osc(int panel, int control, UiEvent event, int data1, int data2);
int Zamknij_osc(int panel, int control, UiEvent event, int data1, int data2);

// Sends one sample request at OscSampleIndex and starts (on 1) or stops (on 0)
// the oscillograph, with the poll interval that goes with it. User-interface thread.
void StartOscillograph(int on);

// The poll cycle's step: the next sample request once the last one has been
// answered; a full sweep clears the graph and starts again at 0. User-interface thread.
void pollOscillograph();

// Answer 13: a status byte and, when it is 0, the samples. Response thread.
void handleOscillographAnswer();
// Payload bytes answer 13 must hold: its status byte, and when that is 0 the
// samples in the layout of the unit's variant (unitIdentity). Looks at the answer being dispatched.
size_t oscillographAnswerLength();
// An answer 13 too short for its samples: nothing drawn, the poll asks again.
void oscillographAnswerShort();

// Loss of link: the oscillograph stops and its run toggle goes off.
void stopOscillographOnLinkLoss();

// The state at start-up: nothing asked for, the sweep at 0.
void resetOscillographToStartup();

}  // namespace wirak
