#include "app/features.h"

#include <array>

#include "registers/events_feature.h"
#include "settings/settings_feature.h"

namespace wirak {

std::span<const FeatureModule* const> programFeatures() {
    static const std::array<const FeatureModule*, 2> features = {
        &settingsFeature(),
        &eventsFeature(),  // after the test word, before the criteria entries
    };
    return features;
}

}  // namespace wirak
