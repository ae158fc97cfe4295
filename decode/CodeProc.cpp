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

char* CodeProc::produceData(int& length) {
    length = 0;
    if (matrix == nullptr || matrix->getType() != ModuleMatrix::kQRCode) {
        return nullptr;
    }
    // The reader walks the square by its width: a matrix of another height would be read outside.
    if (!isAcceptedWidth(matrix->getWidth()) || matrix->getHeight() != matrix->getWidth() ||
        matrix->getCells() == nullptr) {
        return nullptr;
    }
    std::unique_ptr<CodeData> data;
    {
        QRcodeReader reader(status, matrix);
        data = reader.readData();
        if ((status != nullptr && status->isError()) || data == nullptr) {
            return nullptr;
        }
    }
    QRdecode decoder(status, data.get());
    return decoder.decode(length);
}

} // namespace kodeon
