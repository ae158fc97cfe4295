#pragma once
// Base of the symbol readers: the module matrix being read, with its cells and size.

#include "decode/ModuleMatrix.h"

namespace kodeon {

class SymbolReader {
public:
    explicit SymbolReader(ModuleMatrix* matrix);
    SymbolReader(const SymbolReader&) = delete;
    SymbolReader& operator=(const SymbolReader&) = delete;
    virtual ~SymbolReader() = default;

protected:
    ModuleMatrix* matrix;
    unsigned char** cells;
    int width;
    int height;
};

} // namespace kodeon
