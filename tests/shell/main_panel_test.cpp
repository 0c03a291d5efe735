// The main panel's marking of checked settings, driven on a loaded panel; the
// controls features claim on the program's panels.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "runtime/ui_runtime.h"
#include "settings/settings_panel.h"
#include "shell/Wrakl_v01.h"
#include "shell/features.h"
#include "ui/main_panel.h"

using namespace wirak;

TEST(MainPanel, AClickOnASettingTogglesItsMarkAndOtherColoursStay) {
    const int panel = ui().loadPanel(programMainPanelDefinition({1, 0}));
    ASSERT_GT(panel, 0);
    const int field = kMainEarthCurrent;
    ASSERT_EQ(ui().backColour(panel, field), kTransparent);  // as the panel starts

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
        ui().setBackColour(panel, field, s.before);
        nastawienia_prk(panel, field, s.event, 0, 0);
        EXPECT_EQ(ui().backColour(panel, field), s.after)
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
    const int panel = ui().loadPanel(def);
    ASSERT_GT(panel, 0);
    EXPECT_EQ(ui().getInt(panel, kMainPort), 3);
    EXPECT_EQ(ui().getInt(panel, kMainUnit), 7);
    for (int id :
         {kMainReadBank1, kMainExecute, kMainOpenOrder, kMainOscillograph, kMainEvents,
          kMainCriteria, kMainService, kMainSaveFile, kMainLoadFile, kMainPrint, kMainFirmware,
          kMainVerifyFlash, kMainQuickVerifyFlash, kMainSearch, kMainDnp3, kMainTrace})
        EXPECT_FALSE(ui().isDimmed(panel, id)) << id;
}

// A claim that names a panel or a control the program does not have would leave
// the feature's control dimmed and dead without a word.
TEST(FeatureClaims, EveryClaimedControlIsOnARegisteredPanelEnabledWithItsCallback) {
    registerProgramPanels({1, 0});
    const std::vector<PanelDef> panels = ui().registeredPanels();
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
