#pragma once
// The decoder's per-frame error record. The decode driver owns one per frame and hands it to the
// decoder; only the Reed-Solomon stage stores an error in it.

namespace kodeon {

class DecodeStatus {
public:
    // The only error code: a Reed-Solomon block that cannot be corrected.
    static constexpr int kReedSolomonError = -34;
    // Capacity of the message text, terminating NUL included.
    static constexpr int kTextSize = 200;

    DecodeStatus() { reset(); }

    // Code 0 and the message " ".
    void reset();
    // Stores the code and a copy of the text (cut to kTextSize - 1 characters; null stores "").
    void setError(int code, const char* text);
    bool isError() const { return code != 0; }
    int getCode() const { return code; }
    // NUL-terminated; " " when there is no error.
    const char* getText() const { return text; }

private:
    int code = 0;
    char text[kTextSize] = {};
};

} // namespace kodeon
