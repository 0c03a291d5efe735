#pragma once
// The building blocks of a panel definition: control kinds, events, callbacks,
// colours and status codes of the user-interface run-time. Panels in ui/ are
// written as a PanelDef with one ControlDef per control.

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace wirak {

enum class ControlKind {
    Numeric,      // integer or real value with range and precision; an indicator when read-only
    Ring,         // one of several items, each a label and a value
    Toggle,       // 0/1 button with on and off captions
    CheckBox,     // 0/1 box with its label
    TextBox,      // editable text (one or more lines) with a length limit
    ListBox,      // rows of text with an integer value each; text may start with a colour escape
    Led,          // 0/1 lamp with on and off colours
    Button,       // command button: a press is a commit
    TextDisplay,  // text the operator reads and cannot change
    Timer,        // invisible: a tick every interval while enabled
    Graph,        // plots, two y axes, cursors
    Decoration,   // a frame with a caption that groups other controls; no value
};

// What happened at a control. Callbacks act on the events they name and return 0
// for the others.
enum class UiEvent {
    Commit = 1,  // the operator finished a change (pressed, picked, typed and left, moved a cursor)
    ValueChanged,     // the value changed (every step of a numeric, every selection of a list)
    LeftClick,        // eventData1: the list row under the pointer, else 0
    LeftDoubleClick,  // as LeftClick
    RightClick,       // as LeftClick
    KeyPress,         // eventData1: the key (kKeyEnter, ... or the character's code point)
    LostFocus,
    TimerTick,
};

// Key codes in the eventData1 of a KeyPress.
inline constexpr int kKeyEnter = 0x500;
inline constexpr int kKeyEscape = 0x501;
inline constexpr int kKeyTab = 0x502;
inline constexpr int kKeyUp = 0x503;
inline constexpr int kKeyDown = 0x504;
inline constexpr int kKeyDelete = 0x505;
inline constexpr int kKeyBackspace = 0x506;

// A control's callback: (panel handle, control id, event, eventData1, eventData2).
// Runs on the user-interface thread only. The return value is kept for the
// system's habit of returning 0; the run-time does not use it.
using UiCallback =
    std::function<int(int panel, int control, UiEvent event, int eventData1, int eventData2)>;

// Status codes of run-time operations: 0 or more is success.
inline constexpr int kUiOk = 0;
inline constexpr int kUiBadPanel = -1;     // no panel with this handle is loaded
inline constexpr int kUiBadControl = -2;   // the panel has no control with this id
inline constexpr int kUiWrongKind = -3;    // the operation does not apply to this kind of control
inline constexpr int kUiBadArgument = -4;  // index, plot, cursor or value out of bounds
inline constexpr int kUiRefused = -5;      // operator action on a dimmed, hidden or blocked control
inline constexpr int kUiBadDefinition = -6;  // the panel definition is not usable
inline constexpr int kUiNotUiThread = -7;    // the call must be made on the user-interface thread

// Printing a panel returns this when the operator cancels the print dialog.
inline constexpr int kPrintCancelled = 1024;

// Colours are 24-bit RGB values 0xRRGGBB. kDefaultColour leaves the frontend's
// own colour; kTransparent is a fill that lets the panel show through.
inline constexpr int kDefaultColour = -1;
inline constexpr int kTransparent = 0x1000000;

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct RingItem {
    std::string label{};
    double value = 0;
};

enum class NumericType { Integer, Real };

// One control of a panel. Fields that do not apply to the kind are ignored.
// Fields are listed in the order designated initialisers must follow.
struct ControlDef {
    int id = 0;          // the panel's constant for the control, > 0 and unique on the panel
    std::string name{};  // stable name, unique on the panel: "panel.control" to the headless driver
    ControlKind kind = ControlKind::Button;
    std::string label{};    // button caption, label above the control, check box text, graph title
    Rect rect{};            // place on the panel in pixels (the label sits above it)
    UiCallback callback{};  // may be empty
    // Numeric
    NumericType numericType = NumericType::Integer;
    double minimum = std::numeric_limits<double>::lowest();
    double maximum = std::numeric_limits<double>::max();
    double initial = 0;      // numeric, toggle, check box and LED value; ring index
    int precision = 0;       // decimals shown (Real)
    bool indicator = false;  // read-only display: numeric, text box, toggle, list box
    // Ring
    std::vector<RingItem> items{};
    // Toggle and check box captions (the toggle shows onText while on)
    std::string onText{};
    std::string offText{};
    // Text box and text display
    std::string initialText{};
    int maxLength = 0;        // characters; 0 is no limit
    int lines = 1;            // text box: 1 is a single-line field
    bool fixedPitch = false;  // text box, list box, text display: fixed-pitch font
    // LED
    int onColour = 0x00E000;
    int offColour = 0x305030;
    // Timer
    double interval = 1.0;  // seconds
    bool enabled = true;
    // Graph
    int cursors = 0;         // 0, 1 or 2
    bool rightAxis = false;  // the graph has a right y axis
    std::string xName{};     // axis titles
    std::string yName{};
    std::string y2Name{};
    int cursorColour = 0xFFFFFF;
    // Colours of every kind: text and fill (for a graph: its plot area)
    int textColour = kDefaultColour;
    int backColour = kDefaultColour;
    bool dimmed = false;
    bool visible = true;
};

struct PanelDef {
    std::string name{};   // stable name: the part before the dot in "panel.control"
    std::string title{};  // window title
    int width = 400;      // client area in pixels
    int height = 300;
    std::vector<ControlDef> controls{};
    std::string closeControl{};  // name of the control whose commit the window's close box raises;
                                 // empty: the close box does nothing
};

const char* controlKindName(ControlKind kind);
const char* uiEventName(UiEvent event);

}  // namespace wirak
