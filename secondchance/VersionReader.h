#pragma once
// The version of a symbol of version 7 or more from its version information: the two 18-bit blocks next to
// the upper-right and lower-left finders, sampled along the finders' sides with the module size that each
// version near the finder distance's estimate gives that distance (scaled by each finder's own width against
// its side's, the scale under perspective), the version whose code word both blocks match best taken.
//
// Stateless; every function may run on any thread.

#include "secondchance/BitImage.h"
#include "secondchance/FinderGeometry.h"

namespace kodeon {

class VersionReader {
public:
    // The version read next to the upper-right or lower-left finder of the geometry's triple; 0 when
    // neither copy decodes.
    static int read(const BitImage& bits, const FinderGeometry& geometry);
};

} // namespace kodeon
