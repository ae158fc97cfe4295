/*
 * Takes the cell pointer and size from the matrix once; a null matrix gives zeros.
 */
#include "decode/SymbolReader.h"

namespace kodeon {

SymbolReader::SymbolReader(ModuleMatrix* matrix_)
    : matrix(matrix_), cells(matrix_ != nullptr ? matrix_->getCells() : nullptr),
      width(matrix_ != nullptr ? matrix_->getWidth() : 0),
      height(matrix_ != nullptr ? matrix_->getHeight() : 0) {}

} // namespace kodeon
