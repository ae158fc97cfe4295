#include "decode/CodeData.h"

namespace kodeon {

CodeData::CodeData(int dataCount_, int eccCount_, int version_)
    : codewords(static_cast<std::size_t>(dataCount_ < 0 ? 0 : dataCount_), BitValue(8)),
      count(dataCount_ < 0 ? 0 : dataCount_), eccCount(eccCount_), dataCount(count), version(version_) {}

} // namespace kodeon
