#pragma once
// The sample grabber's callback interface: the capture graph calls one of its two slots for every frame
// (the one it was registered for).

#include "platform/IUnknown.h"

namespace kodeon {

// A media sample of the capture graph; opaque to the scan pipeline.
class IMediaSample;

class ISampleGrabberCB : public IUnknown {
public:
    // time: the sample's presentation time in seconds.
    virtual HRESULT SampleCB(double time, IMediaSample* sample) = 0;
    // buffer: the frame's bytes; length: their number.
    virtual HRESULT BufferCB(double time, unsigned char* buffer, long length) = 0;

protected:
    ~ISampleGrabberCB() = default;
};

} // namespace kodeon
