#include "app/features.h"

#include <array>

#include "settings/settings_feature.h"

namespace wirak {

std::span<const FeatureModule* const> programFeatures() {
    static const std::array<const FeatureModule*, 1> features = {
        &settingsFeature(),
    };
    return features;
}

}  // namespace wirak
