#include "scan/BarcodeEng.h"

#include "decode/CodeProc.h"
#include "decode/ModuleMatrix.h"
#include "locate/FinderPattern.h"
#include "locate/ImageGrid.h"
#include "locate/LocatPattern.h"

namespace kodeon {

std::unique_ptr<char[]> BarcodeEng::produceData(int& length, ByteArray2D image, int width, int height) {
    status.reset();
    length = 0;
    failureText = kFailure;

    const FinderPattern finder = FinderPattern::findPattern(image.get(), width, height);
    if (finder.getCount() != 3) {
        return nullptr;
    }

    const LocatPattern locat = LocatPattern::findLocatPattern(image.get(), width, height, finder);
    const int moduleCount = locat.getLen();
    if (moduleCount < kMinModuleCount || moduleCount > kMaxModuleCount) {
        return nullptr;
    }

    // The grid is sampled in full or refused; it is not cleared first.
    ByteArray2D grid(moduleCount, moduleCount);
    const bool sampled = ImageGrid::produceImageGrid(grid.get(), image.get(), width, height, finder, locat);
    image.reset();
    if (!sampled) {
        return nullptr;
    }

    ModuleMatrix matrix(grid.release(), moduleCount, moduleCount);
    matrix.setType(ModuleMatrix::kQRCode);

    CodeProc decoder(&status, &matrix);
    std::unique_ptr<char[]> text(decoder.produceData(length));
    if (status.isError()) {
        length = 0;
        failureText = status.getText();
        return nullptr;
    }
    if (text == nullptr) {
        length = 0;
        return nullptr;
    }
    failureText = kNoFailure;
    return text;
}

} // namespace kodeon
