#include "app/features.h"

#include <array>

#include "firmware/firmware_feature.h"
#include "settings/settings_feature.h"

namespace wirak {

std::span<const FeatureModule* const> programFeatures() {
    static const std::array<const FeatureModule*, 2> features = {
        &settingsFeature(),
        &firmwareFeature(),
    };
    return features;
}

}  // namespace wirak
