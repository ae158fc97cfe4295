#include "secondchance/FinderGeometry.h"

#include "secondchance/FinderLocator.h"
#include "secondchance/LocalBinarizer.h"
#include "secondchance/PerspectiveTransform.h"
#include "tests/support/SceneRenderer.h"
#include "tests/support/SymbolRenderer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace kodeon {
namespace {

struct TiltCase {
    const char* name;
    int version;
    double module;
    double angle;
    double tiltX;
    double tiltY;
};

void PrintTo(const TiltCase& c, std::ostream* os) {
    *os << c.name;
}

struct Rendered {
    BitImage bits;
    int modules = 0;
    test::Scene scene;
};

Rendered render(const TiltCase& c) {
    const auto symbol = test::encodeSymbol("finder geometry", c.version, 'M', test::Mode::Byte);
    EXPECT_TRUE(symbol.has_value());
    Rendered r;
    r.modules = symbol->width;
    r.scene.module = c.module;
    r.scene.angle = c.angle;
    r.scene.tiltX = c.tiltX;
    r.scene.tiltY = c.tiltY;
    test::SceneImage image;
    test::drawScene(image, *symbol, r.scene);
    const std::vector<unsigned char> frame = test::toFrame(test::toPicture(image));
    r.bits = LocalBinarizer::binarize(LocalBinarizer::greyFromFrame(frame.data(), 640, 480));
    return r;
}

PointF truth(const Rendered& r, double u, double v) {
    PointF p;
    test::projectModule(r.scene, r.modules, u, v, p.x, p.y);
    return p;
}

double apart(PointF a, PointF b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The best triple of the picture, with its corners where the scene put the three finders.
FinderTriple symbolTriple(const Rendered& r) {
    const std::vector<FinderTriple> triples =
        FinderLocator::findTriples(FinderLocator::findCandidates(r.bits));
    const double far = r.modules - 3.5;
    for (const FinderTriple& t : triples) {
        const double reach = 2 * r.scene.module;
        if (apart(t.tl.centre, truth(r, 3.5, 3.5)) < reach &&
            apart(t.tr.centre, truth(r, far, 3.5)) < reach &&
            apart(t.bl.centre, truth(r, 3.5, far)) < reach) {
            return t;
        }
    }
    ADD_FAILURE() << "no triple at the symbol's finders among " << triples.size();
    return {};
}

class FinderGeometryTilt : public testing::TestWithParam<TiltCase> {};

// Under a steep tilt the fourth corner follows from the finders' widths to within two modules, where the
// affine guess (the parallelogram's corner) is many modules off; the module count along each side is that
// of the symbol.
TEST_P(FinderGeometryTilt, FourthCornerAndSidesFromTheWidths) {
    const Rendered r = render(GetParam());
    const FinderTriple f = symbolTriple(r);
    const FinderGeometry g = FinderGeometry::measure(r.bits, f);
    const double far = r.modules - 3.5;
    const PointF corner = truth(r, far, far);
    // The module size at the fourth corner, along its sides.
    const double module = std::min(apart(truth(r, far - 0.5, far), truth(r, far + 0.5, far)),
                                   apart(truth(r, far, far - 0.5), truth(r, far, far + 0.5)));
    EXPECT_LT(apart(g.fourthCorner(), corner), 2.0 * module);
    const PointF affine{f.tr.centre.x + f.bl.centre.x - f.tl.centre.x,
                        f.tr.centre.y + f.bl.centre.y - f.tl.centre.y};
    EXPECT_GT(apart(affine, corner), 4.0 * module);
    EXPECT_NEAR(g.modulesAlongTop(), r.modules - 7, 1.2);
    EXPECT_NEAR(g.modulesAlongLeft(), r.modules - 7, 1.2);
}

INSTANTIATE_TEST_SUITE_P(Pictures, FinderGeometryTilt,
                         testing::Values(TiltCase{"Version10TiltedBack40Degrees", 10, 3.7, 0, -40, 0},
                                         TiltCase{"Version10OnBothAxes", 10, 3.7, 37, 28, 28},
                                         TiltCase{"Version5Tilted50DegreesTurned", 5, 5.2, 200, 0, 50},
                                         TiltCase{"Version2Tilted45DegreesTurned", 2, 8, 101, 45, 0}));

// A flat symbol shows no perspective: w is the same at the three finders and the fourth corner is the
// parallelogram's.
TEST(FinderGeometry, FlatSymbolShowsNoPerspective) {
    const Rendered r = render({"Version6Flat", 6, 5, 17, 0, 0});
    const FinderTriple f = symbolTriple(r);
    const FinderGeometry g = FinderGeometry::measure(r.bits, f);
    EXPECT_NEAR(g.depthAtUpperRight(), 1.0, 0.03);
    EXPECT_NEAR(g.depthAtLowerLeft(), 1.0, 0.03);
    EXPECT_NEAR(g.moduleAlongTop(), 5.0, 0.25);
    EXPECT_NEAR(g.moduleAlongLeft(), 5.0, 0.25);
    const double far = r.modules - 3.5;
    EXPECT_LT(apart(g.fourthCorner(), truth(r, far, far)), 2.0);
}

// The width of a finder along a line at an angle to its sides, where the line grazes pixel corners of the
// stepped edges: seven modules along that line, whatever single pixels it clips.
TEST(FinderGeometry, WidthAlongAnObliqueLine) {
    for (const double angle : {0.0, 10.0, 23.0, 34.0}) {
        SCOPED_TRACE(angle);
        const Rendered r = render({"Version3", 3, 3.2, angle, 0, 0});
        const FinderTriple f = symbolTriple(r);
        const double ux = (f.tr.centre.x - f.tl.centre.x) / apart(f.tr.centre, f.tl.centre);
        const double uy = (f.tr.centre.y - f.tl.centre.y) / apart(f.tr.centre, f.tl.centre);
        for (const FinderCandidate& c : {f.tl, f.tr}) {
            EXPECT_NEAR(FinderGeometry::finderWidth(r.bits, c, ux, uy), 7 * 3.2, 1.5);
        }
    }
}

// The closed-form transform of a square onto a quadrilateral takes the corners where they belong and
// agrees with the least-squares fit through them everywhere inside; a degenerate quadrilateral gives none.
TEST(PerspectiveTransform, SquareOntoAQuadrilateral) {
    const PointF p00{100, 80};
    const PointF p10{420, 120};
    const PointF p11{380, 400};
    const PointF p01{60, 300};
    const auto square = PerspectiveTransform::square(3.5, 3.5, 50, p00, p10, p11, p01);
    ASSERT_TRUE(square.has_value());
    const PerspectiveTransform::Pair pairs[4] = {
        {{3.5, 3.5}, p00}, {{53.5, 3.5}, p10}, {{53.5, 53.5}, p11}, {{3.5, 53.5}, p01}};
    const auto fitted = PerspectiveTransform::fit(pairs);
    ASSERT_TRUE(fitted.has_value());
    for (const auto& pair : pairs) {
        EXPECT_LT(apart(square->map(pair.symbol.x, pair.symbol.y), pair.picture), 1e-6);
    }
    for (const double u : {0.0, 17.0, 40.5, 57.0}) {
        for (const double v : {0.0, 22.0, 57.0}) {
            EXPECT_LT(apart(square->map(u, v), fitted->map(u, v)), 1e-6) << u << " " << v;
        }
    }
    EXPECT_FALSE(PerspectiveTransform::square(0, 0, 10, p00, p00, p00, p00).has_value());
    EXPECT_FALSE(PerspectiveTransform::square(0, 0, 0, p00, p10, p11, p01).has_value());
}

} // namespace
} // namespace kodeon
