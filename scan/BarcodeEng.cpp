#include "scan/BarcodeEng.h"

#include "decode/CodeProc.h"
#include "decode/ModuleMatrix.h"
#include "locate/FinderPattern.h"
#include "locate/ImageGrid.h"
#include "locate/LocatPattern.h"

namespace kodeon {

DecodedText BarcodeEng::produceData(ByteArray2D image, int width, int height) {
    status.reset();
    failureText = kFailure;

    const FinderPattern finder = FinderPattern::findPattern(image.get(), width, height);
    if (finder.getCount() != 3) {
        return {};
    }

    const LocatPattern locat = LocatPattern::findLocatPattern(image.get(), width, height, finder);
    const int moduleCount = locat.getLen();
    if (moduleCount < kMinModuleCount || moduleCount > kMaxModuleCount) {
        return {};
    }

    // The grid is sampled in full or refused; it is not cleared first.
    ByteArray2D grid(moduleCount, moduleCount);
    const bool sampled = ImageGrid::produceImageGrid(grid.get(), image.get(), width, height, finder, locat);
    image.reset();
    if (!sampled) {
        return {};
    }

    ModuleMatrix matrix(grid.release(), moduleCount, moduleCount);
    matrix.setType(ModuleMatrix::kQRCode);

    CodeProc decoder(&status, &matrix);
    DecodedText text = decoder.produceData();
    if (status.isError()) {
        failureText = status.getText();
        return {};
    }
    if (text.empty()) {
        return {};
    }
    failureText = kNoFailure;
    return text;
}

} // namespace kodeon
