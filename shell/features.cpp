#include "shell/features.h"

#include <array>

#include "about/about_feature.h"
#include "contract/feature.h"
#include "device/device_features.h"
#include "dnp3/dnp3_feature.h"
#include "firmware/firmware_feature.h"
#include "ports/ports_feature.h"
#include "recorders/oscillograph_feature.h"
#include "recorders/trajectory_feature.h"
#include "registers/criteria_feature.h"
#include "registers/events_feature.h"
#include "search/search_feature.h"
#include "settings/settings_feature.h"
#include "trace/trace_feature.h"

namespace wirak {

std::span<const FeatureModule* const> programFeatures() {
    static const std::array<const FeatureModule*, 14> features = {
        &settingsFeature(),      // no poll step
        &oscillographFeature(),  // poll: the next sample block
        &measurementsFeature(),  // poll: the measurements
        &testWordFeature(),      // poll: the test word back
        &eventsFeature(),        // poll: the next event record
        &unitControlFeature(),   // no poll step
        &trajectoryFeature(),    // no poll step
        &criteriaFeature(),      // poll: the criteria entries, then the record's next block
        &firmwareFeature(),      // no poll step
        &searchFeature(),        // no poll step
        &dnp3Feature(),          // no poll step
        &traceFeature(),         // no poll step
        &aboutFeature(),         // no poll step
        &portsFeature(),         // no poll step
    };
    return features;
}

}  // namespace wirak
