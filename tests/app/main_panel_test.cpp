// The main panel's marking of checked settings, driven on a loaded panel.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "app/Wrakl_v01.h"
#include "app/runtime/ui_runtime.h"
#include "settings/settings_panel.h"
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
    for (int id : {kMainReadBank1, kMainExecute, kMainOpenOrder, kMainOscillograph, kMainEvents,
                   kMainCriteria, kMainService, kMainSaveFile, kMainLoadFile, kMainPrint,
                   kMainFirmware, kMainVerifyFlash, kMainQuickVerifyFlash, kMainSearch, kMainDnp3})
        EXPECT_FALSE(ui().isDimmed(panel, id)) << id;
}
