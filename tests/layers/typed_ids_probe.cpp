// Compiled, never run, with the include path of the criteria feature: each case
// addresses one control through a panel's handle, or keeps a handle, as the
// features do. A case that names a control by another panel's id, or takes one
// panel's handle for another's, must not compile; its control case, the same
// with the panel's own id or handle, does.
#include "contract/feature.h"
#include "registers/criteria_feature.h"
#include "registers/criteria_register.h"
#include "runtime/runtime.h"
#include "ui/criteria_panel.h"
#include "ui/main_panel.h"
#include "ui/service_panel.h"

namespace wirak {

void probe(const Runtime& constRuntime, int intHandle) {
    (void)constRuntime;
    (void)intHandle;
#if defined(PROBE_main_id_on_criteria_handle)
    runtime().setValue(criteriaPanel, kMainUnit, 5);
#elif defined(PROBE_criteria_id_on_criteria_handle)
    runtime().setValue(criteriaPanel, kCritReading, 5);
#elif defined(PROBE_main_id_on_loaded_criteria_handle)
    const auto panel = criteriaPanel.load();
    runtime().setDimmed(panel, kMainUnit, true);
#elif defined(PROBE_record_view_id_on_loaded_criteria_handle)
    const auto panel = criteriaPanel.load();
    runtime().setDimmed(panel, kRecImax, true);
#elif defined(PROBE_criteria_id_on_main_handle)
    runtime().operatorPress(mainPanel(), kCritClear);
#elif defined(PROBE_main_id_on_main_handle)
    runtime().operatorPress(mainPanel(), kMainReadBank1);
#elif defined(PROBE_function_button_on_criteria_handle)
    // A feature's button in the main panel's "Funkcje" frame is a main panel id.
    runtime().setDimmed(criteriaPanel, kMainCriteria, true);
#elif defined(PROBE_function_button_on_main_handle)
    runtime().setDimmed(mainPanel(), kMainCriteria, true);
#elif defined(PROBE_service_id_on_criteria_handle_read)
    (void)constRuntime.getText(criteriaPanel, kServiceBlockCurrent);
#elif defined(PROBE_criteria_id_on_criteria_handle_read)
    (void)constRuntime.getText(criteriaPanel, kCritList);
#elif defined(PROBE_main_handle_into_criteria_handle)
    criteriaPanel = mainPanel();
#elif defined(PROBE_criteria_handle_into_criteria_handle)
    criteriaPanel = criteriaPanel.load();
#elif defined(PROBE_main_handle_as_criteria_handle)
    const PanelHandle<CriteriaPanelControl, RecordViewControl> panel = mainPanel();
    (void)panel;
#elif defined(PROBE_loaded_handle_as_criteria_handle)
    const PanelHandle<CriteriaPanelControl, RecordViewControl> panel{intHandle};
    (void)panel;
#elif defined(PROBE_main_id_on_int_handle)
    // The generic form: an int handle takes any id.
    runtime().setValue(intHandle, kMainUnit, 5);
#else
#error "no case chosen"
#endif
}

}  // namespace wirak
