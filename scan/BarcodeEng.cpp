#include "scan/BarcodeEng.h"

#include "decode/CodeProc.h"
#include "decode/ModuleMatrix.h"
#include "locate/FinderPattern.h"
#include "locate/ImageGrid.h"
#include "locate/LocatPattern.h"
#include "types/BinaryImage.h"

namespace kodeon {

DecodedText BarcodeEng::produceData(ByteArray2D image, int width, int height) {
    status.reset();
    failureText = kFailure;
    stage = DecodeStage::None;
    moduleCount = 0;

    const BinaryImage view(image.get(), width, height);
    const FinderPattern finder = FinderPattern::findPattern(view);
    if (finder.getCount() != 3) {
        stage = DecodeStage::Finder;
        return {};
    }

    const LocatPattern locat = LocatPattern::findLocatPattern(view, finder);
    moduleCount = locat.getLen();
    if (moduleCount == 0) {
        // The empty result: either the count itself or the alignment search and bottom-right corner.
        float moduleSize = 0.0F;
        moduleCount = LocatPattern::calcModuleCount(finder, moduleSize);
        const bool countPasses = moduleCount >= kMinModuleCount && moduleCount <= kMaxModuleCount;
        stage = countPasses ? DecodeStage::Alignment : DecodeStage::ModuleCount;
        return {};
    }
    if (moduleCount < kMinModuleCount || moduleCount > kMaxModuleCount) {
        stage = DecodeStage::ModuleCount;
        return {};
    }

    // The grid is sampled in full or refused; it is not cleared first.
    ByteArray2D grid(moduleCount, moduleCount);
    const bool sampled = ImageGrid::produceImageGrid(grid.get(), view, finder, locat);
    image.reset();
    if (!sampled) {
        stage = DecodeStage::Grid;
        return {};
    }

    ModuleMatrix matrix(grid.release(), moduleCount, moduleCount);
    matrix.setType(ModuleMatrix::kQRCode);

    CodeProc decoder(&status, &matrix);
    DecodedText text = decoder.produceData();
    if (status.isError()) {
        failureText = status.getText();
        stage = DecodeStage::ReedSolomon;
        return {};
    }
    if (text.empty()) {
        stage = DecodeStage::DecoderRefused;
        return {};
    }
    failureText = kNoFailure;
    stage = text.isIgnored() ? DecodeStage::Ignored : DecodeStage::Decoded;
    return text;
}

} // namespace kodeon
