#pragma once
// The root interface of the component model: interface query and reference counting.

#include "platform/ComTypes.h"

namespace kodeon {

class IUnknown {
public:
    // Stores the object's address for the interface iid in *out and returns S_OK, or returns
    // E_NOINTERFACE (out untouched) when the object does not implement it.
    virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Objects are released through Release(), never deleted through an interface pointer.
    ~IUnknown() = default;
};

} // namespace kodeon
