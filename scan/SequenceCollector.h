#pragma once
// Joins the symbols of structured-append sequences into their whole messages.
//
// A sequence is known by its parity and total. Its parts are held by position; once every position is
// there and the XOR of the parts' own data bytes equals the parity, they are joined in position order into
// one text: the bytes and the symbols' own bytes concatenated, the segment maps shifted and adjacent
// segments of the same mode and character set merged, so that a character split over two symbols is
// converted whole (TextConverter works on the joined text); a part without an ECI of its own keeps the one
// the part before it ended in. A joined text must fit one copy-data message (kMaxJoinedLength, its
// reported length): a longer one is refused.
//
// A part already held is not new. A part of a held position with other bytes replaces the one held (the
// newest reading wins; the join is tried again). All parts there with the wrong parity: nothing is joined
// and the parts stay, waiting for a reading that replaces the wrong one. A joined or refused sequence is
// remembered while its parts are still read (kJoinedMemorySeconds between readings), so symbols held in
// view do not start it again. At most kMaxSequences sequences are held at once (a fifth drops a finished
// one first, else the one whose last new part is oldest); kIdleSeconds of stream time without a new part
// drops an unfinished sequence. Time only moves forward: a stream that starts again from 0 counts from
// there.
//
// A plain value type; used by one thread at a time (the frame callback's streaming thread).

#include "decode/DecodedText.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kodeon {

class SequenceCollector {
public:
    static constexpr std::size_t kMaxSequences = 4;
    static constexpr int kMaxJoinedLength = 64 * 1024; // the reported length: bytes + 3 NULs
    static constexpr double kIdleSeconds = 30.0;
    static constexpr double kJoinedMemorySeconds = 3.0;

    enum class Outcome : std::uint8_t {
        NotAPart,    // the text is no symbol of a sequence
        NewPart,     // a part not held before; others are still missing (or the parity is wrong)
        KnownPart,   // a part already held, or one of a sequence already joined or refused
        Joined,      // the last missing part: joined holds the whole message
        TooLong,     // every part is there, but the whole message is longer than kMaxJoinedLength: refused
        WrongParity, // every part is there, but the XOR of their bytes is not the parity: nothing joined
        Invalid,     // a header whose position lies beyond its total: never joined
    };

    struct Result {
        Outcome outcome = Outcome::NotAPart;
        SequenceHeader header;       // of the text added (NotAPart: none)
        int held = 0;                // parts of its sequence held after adding it
        DecodedText joined;          // Joined: the whole message (sequence() complete)
        std::size_t joinedBytes = 0; // Joined and TooLong: the whole message's decoded bytes
    };

    // A part read at `time` (seconds of stream time) in frame `frame` (the caller's number, kept with it).
    Result add(const DecodedText& text, double time, std::int64_t frame = 0);

    struct HeldPart {
        DecodedText text;
        std::int64_t frame = 0;
    };
    // The parts of the sequences not joined (nor refused), each in position order, the sequence whose
    // first part came first first.
    std::vector<HeldPart> unfinished() const;
    std::size_t sequenceCount() const { return sequences.size(); }
    void clear() { sequences.clear(); }

    // One line for people about a refused sequence (TooLong, WrongParity); empty for other outcomes.
    static std::string refusal(const Result& result);

    // The parts, in position order and all there, joined into one text (sequence() complete).
    static DecodedText join(const std::vector<const DecodedText*>& parts);
    // The XOR of the parts' own data bytes.
    static int parityOf(const std::vector<const DecodedText*>& parts);

private:
    enum class State : std::uint8_t { Collecting, Finished };
    struct Sequence {
        int parity = 0;
        int total = 0;
        State state = State::Collecting;
        std::vector<HeldPart> parts; // by position - 1; a missing part has a text with reported length 0
        std::vector<bool> held;
        double lastNew = 0.0;  // when its last new part was read
        double lastSeen = 0.0; // when any of its parts was read last
        std::uint64_t started = 0;
    };

    void expire(double time);
    Sequence& sequenceFor(int parity, int total, double time);
    Result complete(Sequence& sequence, const SequenceHeader& header);

    std::vector<Sequence> sequences;
    std::uint64_t nextStart = 0;
};

} // namespace kodeon
