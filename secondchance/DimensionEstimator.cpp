#include "secondchance/DimensionEstimator.h"

#include "secondchance/TimingPatterns.h"
#include "secondchance/VersionInfo.h"
#include "secondchance/VersionReader.h"

#include <cmath>
#include <cstdlib>

namespace kodeon {

namespace {

// The share of timing modules that makes a dimension estimate stand, and how much more a neighbouring
// version needs to replace it.
constexpr double kTimingAgreement = 0.9;
constexpr double kTimingMargin = 0.1;

} // namespace

int DimensionEstimator::estimate(const BitImage& bits, const FinderGeometry& geometry) {
    const double modules = (geometry.modulesAlongTop() + geometry.modulesAlongLeft()) / 2 + 7;
    const int estimate = static_cast<int>(std::lround((modules - 17) / 4));
    // How well the timing patterns of a version fall on the picture under the finders' perspective.
    const auto agreement = [&](int v) { return TimingPatterns::agreement(bits, geometry, 4 * v + 17); };
    if (estimate >= VersionInfo::kFirstVersion) {
        // The version information is believed only near the estimate: data modules read as version
        // information of a smaller symbol can come within three bits of some code word. Fine modules
        // under a steep tilt can be misread that way too: then the estimate's timing fits clearly better
        // (a test made only where the perspective is known on both sides).
        const int read = VersionReader::read(bits, geometry);
        if (read != 0 && std::abs(read - estimate) <= 2 + estimate / 5) {
            if (read == estimate || !geometry.fullyMeasured()) {
                return 4 * read + 17;
            }
            const double fit = agreement(read);
            if (fit >= kTimingAgreement || agreement(estimate) <= fit + kTimingMargin) {
                return 4 * read + 17;
            }
        }
    }
    if (estimate < 1 || estimate > VersionInfo::kLastVersion) {
        return 0;
    }
    // At a steep tilt the far finders are a few pixels per module and their widths a version off: the
    // neighbouring version is taken where its timing patterns fall clearly better on the picture.
    int version = estimate;
    const double own = agreement(estimate);
    if (own < kTimingAgreement) {
        double bestAgreement = own + kTimingMargin;
        for (const int v : {estimate - 1, estimate + 1}) {
            if (v >= 1 && v <= VersionInfo::kLastVersion) {
                const double a = agreement(v);
                if (a > bestAgreement) {
                    version = v;
                    bestAgreement = a;
                }
            }
        }
    }
    return 4 * version + 17;
}

} // namespace kodeon
