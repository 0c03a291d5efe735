#pragma once
// The input/output test panel "Test": twelve output switches with their lamps
// (bits 0-11 of the test word), six further switches with their lamps (bits
// 12-17), ten input lamps (bits 18-27), the test on/off switch and the close button.

#include "runtime/types.h"

namespace wirak {

inline constexpr const char* kTestPanelName = "Test";

inline constexpr int kTestOutputs = 12;  // bits 0-11
inline constexpr int kTestSignals = 6;   // bits 12-17
inline constexpr int kTestInputs = 10;   // bits 18-27
inline constexpr int kTestFirstSignalBit = 12;
inline constexpr int kTestFirstInputBit = 18;

enum TestPanelControl : int {
    kTestOnOff = 1,  // Test_wewy
    kTestClose,      // exit_test, also the window's close box
    kTestFrameOutputs,
    kTestFrameSignals,
    kTestFrameInputs,
    kTestFirstOutputSwitch = 10,                         // 12 switches, bit order
    kTestFirstOutputLamp = kTestFirstOutputSwitch + 20,  // 12 lamps
    kTestFirstSignalSwitch = kTestFirstOutputLamp + 20,  // 6 switches
    kTestFirstSignalLamp = kTestFirstSignalSwitch + 10,  // 6 lamps
    kTestFirstInputLamp = kTestFirstSignalLamp + 10,     // 10 lamps
};

struct TestPanelCallbacks {
    UiCallback Test_wewy;
    UiCallback setup_test;  // every one of the 18 switches
    UiCallback exit_test;
};

PanelDef testPanelDefinition(const TestPanelCallbacks& callbacks);

}  // namespace wirak
