#include "app/features.h"

#include <array>

#include "recorders/trajectory_feature.h"
#include "registers/criteria_feature.h"
#include "settings/settings_feature.h"

namespace wirak {

std::span<const FeatureModule* const> programFeatures() {
    static const std::array<const FeatureModule*, 3> features = {
        &settingsFeature(),
        &trajectoryFeature(),
        &criteriaFeature(),
    };
    return features;
}

}  // namespace wirak
