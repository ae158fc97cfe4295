#include "decode/CodeProc.h"

#include "decode/CodeData.h"
#include "decode/QRcodeReader.h"
#include "decode/QRdecode.h"

#include <memory>

namespace kodeon {

bool CodeProc::isAcceptedWidth(int width) {
    for (int accepted : kAcceptedWidths) {
        if (width == accepted) {
            return true;
        }
    }
    return false;
}

DecodedText CodeProc::produceData() {
    if (matrix == nullptr || matrix->getType() != ModuleMatrix::kQRCode) {
        return {};
    }
    // The reader walks the square by its width: a matrix of another height would be read outside.
    if (!isAcceptedWidth(matrix->getWidth()) || matrix->getHeight() != matrix->getWidth() ||
        matrix->getCells() == nullptr) {
        return {};
    }
    std::unique_ptr<CodeData> data;
    {
        QRcodeReader reader(status, matrix);
        data = reader.readData();
        if ((status != nullptr && status->isError()) || data == nullptr) {
            return {};
        }
    }
    QRdecode decoder(status, data.get());
    return decoder.decode();
}

} // namespace kodeon
