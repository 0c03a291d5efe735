// The main panel's marking of checked settings, driven on a loaded panel; the
// controls features claim on the program's panels.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "runtime/runtime.h"
#include "settings/settings_panel.h"
#include "shell/Wrakl_v01.h"
#include "shell/features.h"
#include "ui/main_panel.h"

using namespace wirak;

TEST(MainPanel, AClickOnASettingTogglesItsMarkAndOtherColoursStay) {
    const int panel = runtime().loadPanel(programMainPanelDefinition({1, 0}));
    ASSERT_GT(panel, 0);
    const int field = kMainEarthCurrent;
    ASSERT_EQ(runtime().backColour(panel, field), kTransparent);  // as the panel starts

    struct Step {
        UiEvent event;
        int before;
        int after;
    } steps[] = {
        {UiEvent::LeftClick, kTransparent, 0x00FF00},
        {UiEvent::LeftDoubleClick, 0x00FF00, kTransparent},
        {UiEvent::LeftClick, 0x000000, 0xA0A0A0},
        {UiEvent::LeftClick, 0xA0A0A0, 0x000000},
        {UiEvent::LeftClick, 0xFF0000, 0xFF0000},       // any other colour is left alone
        {UiEvent::Commit, kTransparent, kTransparent},  // only clicks mark
        {UiEvent::RightClick, 0x00FF00, 0x00FF00},
    };
    for (const Step& s : steps) {
        runtime().setBackColour(panel, field, s.before);
        nastawienia_prk(panel, field, s.event, 0, 0);
        EXPECT_EQ(runtime().backColour(panel, field), s.after)
            << uiEventName(s.event) << " " << s.before;
    }
}

TEST(MainPanel, EveryControlHasAUniqueStableNameAndFunctionsNoFeatureClaimsAreDimmed) {
    const PanelDef def = programMainPanelDefinition({3, 7});
    std::set<std::string> names;
    for (const ControlDef& c : def.controls) {
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        if (c.kind == ControlKind::Button) {  // a button is dimmed exactly when nobody drives it
            EXPECT_EQ(c.dimmed, !c.callback) << c.name;
        }
    }
    for (int id : kMainProtectionSettings) {  // every setting can be marked
        const auto c = std::find_if(def.controls.begin(), def.controls.end(),
                                    [&](const ControlDef& d) { return d.id == id; });
        ASSERT_NE(c, def.controls.end());
        EXPECT_TRUE(c->callback) << c->name;
    }
    const int panel = runtime().loadPanel(def);
    ASSERT_GT(panel, 0);
    EXPECT_EQ(runtime().getInt(panel, kMainPort), 3);
    EXPECT_EQ(runtime().getInt(panel, kMainUnit), 7);
    for (int id : {kMainReadBank1, kMainExecute, kMainOpenOrder})
        EXPECT_FALSE(runtime().isDimmed(panel, id)) << id;
    for (const FeatureModule* f : programFeatures())
        for (const MainPanelButton& b : f->mainPanelButtons)
            EXPECT_FALSE(runtime().isDimmed(panel, b.control)) << b.name;
}

// The "Funkcje" frame lays out the buttons it is given by the place their ids
// name, whatever the order they come in, two a row; one without a callback is
// shown dimmed.
TEST(MainPanel, FunctionButtonsAreLaidOutByTheirPlaceInAnyOrder) {
    const auto cb = [](int, int, UiEvent, int, int) { return 0; };
    const FunctionButton given[] = {
        {mainFunction(3), "d", "D", cb},
        {mainFunction(0), "a", "A", cb},
        {mainFunction(2), "c", "C", {}},
        {mainFunction(1), "b", "B", cb},
    };
    const PanelDef def = mainPanelDefinition({}, 1, 0, given);
    auto at = std::find_if(def.controls.begin(), def.controls.end(),
                           [](const ControlDef& c) { return c.name == "frameFunctions"; });
    ASSERT_NE(at, def.controls.end());
    const Rect frame = at->rect;
    struct Expected {
        const char* name;
        Rect rect;
        bool dimmed;
    } expected[] = {
        {"a", {655, 405, 140, 25}, false},
        {"b", {800, 405, 140, 25}, false},
        {"c", {655, 432, 140, 25}, true},
        {"d", {800, 432, 140, 25}, false},
    };
    for (const Expected& e : expected) {
        ASSERT_NE(++at, def.controls.end());
        EXPECT_EQ(at->name, e.name);
        EXPECT_EQ(at->kind, ControlKind::Button) << e.name;
        EXPECT_EQ(at->rect.left, e.rect.left) << e.name;
        EXPECT_EQ(at->rect.top, e.rect.top) << e.name;
        EXPECT_EQ(at->rect.width, e.rect.width) << e.name;
        EXPECT_EQ(at->rect.height, e.rect.height) << e.name;
        EXPECT_EQ(at->dimmed, e.dimmed) << e.name;
        EXPECT_GE(at->rect.left, frame.left);
        EXPECT_LE(at->rect.top + at->rect.height, frame.top + frame.height);
    }
}

// Two features naming one place would put one button over another; a gap
// would leave a hole in the frame.
TEST(MainPanel, TheFeaturesButtonsFillTheFunctionsFramePlaceByPlace) {
    std::set<int> places;
    for (const FeatureModule* f : programFeatures())
        for (const MainPanelButton& b : f->mainPanelButtons)
            EXPECT_TRUE(places.insert(b.control - kMainFirstFunction).second) << b.name;
    ASSERT_FALSE(places.empty());
    EXPECT_EQ(*places.begin(), 0);
    EXPECT_EQ(*places.rbegin(), int(places.size()) - 1);
}

// A claim that names a panel or a control the program does not have would leave
// the feature's control dimmed and dead without a word.
TEST(FeatureClaims, EveryClaimedControlIsOnARegisteredPanelEnabledWithItsCallback) {
    registerProgramPanels({1, 0});
    const std::vector<PanelDef> panels = runtime().registeredPanels();
    auto control = [&](const std::string& panel, int id) -> const ControlDef* {
        for (const PanelDef& p : panels) {
            if (p.name != panel) continue;
            for (const ControlDef& c : p.controls)
                if (c.id == id) return &c;
        }
        return nullptr;
    };
    size_t claims = 0;
    for (const FeatureModule* f : programFeatures()) {
        std::vector<PanelAction> actions = f->panelActions;
        for (const MainPanelAction& a : f->mainPanelActions)
            actions.push_back({kMainPanelName, a.control, a.callback});
        for (const MainPanelButton& b : f->mainPanelButtons)
            actions.push_back({kMainPanelName, b.control, b.callback});
        for (const PanelAction& a : actions) {
            SCOPED_TRACE(std::string(f->name) + " " + a.panel + " " + std::to_string(a.control));
            const ControlDef* c = control(a.panel, a.control);
            ASSERT_NE(c, nullptr);
            EXPECT_FALSE(c->dimmed);
            EXPECT_EQ(bool(c->callback), bool(a.callback));
            ++claims;
        }
    }
    EXPECT_GT(claims, 0u);
}
