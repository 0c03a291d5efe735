#include "app/features.h"

#include <array>

#include "device/device_features.h"
#include "dnp3/dnp3_feature.h"
#include "recorders/oscillograph_feature.h"
#include "search/search_feature.h"
#include "settings/settings_feature.h"

namespace wirak {

std::span<const FeatureModule* const> programFeatures() {
    static const std::array<const FeatureModule*, 7> features = {
        &settingsFeature(),      // no poll step
        &oscillographFeature(),  // poll: the next sample block
        &measurementsFeature(),  // poll: the measurements
        &testWordFeature(),      // poll: the test word back
        &unitControlFeature(),   // no poll step
        &searchFeature(),        // no poll step
        &dnp3Feature(),          // no poll step
    };
    return features;
}

}  // namespace wirak
