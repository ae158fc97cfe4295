/*
 * Gathers the numbered parts of a split message and turns a full set into one text. A reading
 * enters through add, which checks its header, drops stale sequences, looks up or creates the
 * sequence by parity and total, and stores the part in its slot. When the last slot fills, or a
 * part of a full but unjoined set is replaced, complete compares the XOR of the payloads with the
 * parity and calls join. References and pointers into the sequence list last only until it next
 * changes, so expiry must run before the lookup.
 */
#include "scan/SequenceCollector.h"

#include <algorithm>
#include <string>
#include <utility>

namespace kodeon {

namespace {

// The decoded bytes of a text (a symbol that holds nothing has " " with reported length 3: no bytes).
std::size_t decodedLength(const DecodedText& text) {
    // The reported length counts the trailing NULs: with three of them, a reported length of 13
    // gives 10 bytes. The result never exceeds the bytes stored, so callers may use it to index
    // them.
    const int length = text.reportedLength() - static_cast<int>(DecodedText::kTrailingNuls);
    return length > 0 ? std::min(static_cast<std::size_t>(length), text.bytes().size()) : 0;
}

// Cut to the decoded length so that the blank standing in for an empty symbol enters neither the
// parity nor the joined payload.
std::size_t payloadLength(const DecodedText& text) {
    return std::min(decodedLength(text), text.payload().size());
}

// The payload is compared too because the parity is computed from it: a reading that differs only
// there can turn a failed join into a good one.
bool sameBytes(const DecodedText& a, const DecodedText& b) {
    return a.sameText(b) && a.payload() == b.payload();
}

} // namespace

int SequenceCollector::parityOf(const std::vector<const DecodedText*>& parts) {
    unsigned parity = 0;
    for (const DecodedText* part : parts) {
        const std::string& payload = part->payload();
        for (std::size_t i = 0; i < payloadLength(*part); ++i) {
            parity ^= static_cast<unsigned char>(payload[i]);
        }
    }
    return static_cast<int>(parity);
}

DecodedText SequenceCollector::join(const std::vector<const DecodedText*>& parts) {
    std::string bytes;
    std::string payload;
    std::vector<TextSegment> segments;
    SequenceInfo info;
    info.complete = true;
    int eci = -1; // the character set the part before ended in
    TextReader reader = TextReader::Engine;
    for (const DecodedText* part : parts) {
        const std::size_t offset = bytes.size();
        const std::size_t payloadOffset = payload.size();
        bytes.append(part->bytes(), 0, decodedLength(*part));
        payload.append(part->payload(), 0, payloadLength(*part));
        // One segment with a character set of its own is enough for the part to keep all its
        // segments' values, including a -1; otherwise every segment takes the value carried over.
        const bool ownEci = std::any_of(part->segments().begin(), part->segments().end(),
                                        [](const TextSegment& s) { return s.eci >= 0; });
        std::vector<TextSegment> own = part->segments();
        if (own.empty() && decodedLength(*part) > 0) {
            // A text without a segment map is one 8-bit segment.
            own.push_back(
                TextSegment{SegmentMode::Byte, 0, decodedLength(*part), 0, payloadLength(*part), -1});
        }
        for (TextSegment segment : own) {
            // Segment ranges count from the start of their own part. With 10 bytes already joined,
            // a segment 0..4 becomes 10..14; the clamp keeps a range within the joined text.
            segment.begin = std::min(segment.begin + offset, bytes.size());
            segment.end = std::min(segment.end + offset, bytes.size());
            segment.payloadBegin = std::min(segment.payloadBegin + payloadOffset, payload.size());
            segment.payloadEnd = std::min(segment.payloadEnd + payloadOffset, payload.size());
            if (!ownEci) {
                segment.eci = eci;
            }
            TextSegment* last = segments.empty() ? nullptr : &segments.back();
            if (last != nullptr && last->mode == segment.mode && last->eci == segment.eci &&
                last->end == segment.begin && last->payloadEnd == segment.payloadBegin) {
                // One run of the same mode and character set, whichever symbol holds its bytes.
                last->end = segment.end;
                last->payloadEnd = segment.payloadEnd;
            } else {
                segments.push_back(segment);
            }
        }
        // Taken from the joined list, so a part without segments passes the earlier value on
        // unchanged.
        if (!segments.empty()) {
            eci = segments.back().eci;
        }
        if (part->sequence()) {
            info.parts.insert(info.parts.end(), part->sequence()->parts.begin(),
                              part->sequence()->parts.end());
        }
        reader = part->reader();
    }
    // Computed before the blank is put in, so an empty message reports only the trailing NULs and
    // decodedLength reads it back as 0.
    const int length = static_cast<int>(bytes.size() + DecodedText::kTrailingNuls);
    if (bytes.empty()) {
        bytes = " ";
        payload = " ";
    }
    DecodedText joined(std::move(bytes), length, std::move(segments), std::move(payload), reader);
    joined.setSequence(std::move(info));
    return joined;
}

void SequenceCollector::expire(double time) {
    // If the clock falls from 50 to 0, a stored 50 would give a negative age and the sequence
    // would outlive its limit; lowering it to 0 makes the age count normally.
    for (Sequence& sequence : sequences) {
        // A stream that started again: its time counts from here.
        sequence.lastNew = std::min(sequence.lastNew, time);
        sequence.lastSeen = std::min(sequence.lastSeen, time);
    }
    std::erase_if(sequences, [time](const Sequence& s) {
        return s.state == State::Collecting ? time - s.lastNew > kIdleSeconds
                                            : time - s.lastSeen > kJoinedMemorySeconds;
    });
}

SequenceCollector::Sequence& SequenceCollector::sequenceFor(int parity, int total, double time) {
    for (Sequence& sequence : sequences) {
        if (sequence.parity == parity && sequence.total == total) {
            return sequence;
        }
    }
    // Room is made before the new entry is added, so the count never passes the limit.
    if (sequences.size() >= kMaxSequences) {
        // A finished sequence goes first, else the one whose last new part is oldest.
        const auto drop =
            std::min_element(sequences.begin(), sequences.end(), [](const Sequence& a, const Sequence& b) {
                const bool aFinished = a.state == State::Finished;
                const bool bFinished = b.state == State::Finished;
                return aFinished != bFinished ? aFinished : a.lastNew < b.lastNew;
            });
        sequences.erase(drop);
    }
    Sequence& made = sequences.emplace_back();
    made.parity = parity;
    made.total = total;
    made.parts.resize(static_cast<std::size_t>(total));
    made.held.assign(static_cast<std::size_t>(total), false);
    made.lastNew = time;
    made.lastSeen = time;
    // A running number rather than a time, so unfinished can order sequences even when the
    // stream's clock restarts.
    made.started = nextStart++;
    return made;
}

SequenceCollector::Result SequenceCollector::add(const DecodedText& text, double time, std::int64_t frame) {
    Result result;
    if (!text.isSequencePart() || text.sequence()->parts.size() != 1) {
        return result;
    }
    result.header = text.sequence()->parts.front();
    const SequenceHeader& header = result.header;
    // Checked before anything is changed: the position becomes an index into vectors of total
    // elements, so it must lie in 1..total.
    if (header.total < 1 || header.position < 1 || header.position > header.total) {
        result.outcome = Outcome::Invalid;
        return result;
    }
    expire(time);
    Sequence& sequence = sequenceFor(header.parity, header.total, time);
    const auto index = static_cast<std::size_t>(header.position - 1);
    // Set even for a repeated part, which keeps a finished sequence remembered while its symbols
    // stay in view. lastNew is left alone for repeats, so an unfinished one can still time out.
    sequence.lastSeen = time;
    if (sequence.held[index] && sameBytes(sequence.parts[index].text, text)) {
        result.outcome = Outcome::KnownPart;
        result.held = static_cast<int>(std::count(sequence.held.begin(), sequence.held.end(), true));
        return result;
    }
    // Only a part with different bytes gets here. If a joined sequence of 3 receives another part
    // 2, all three slots are emptied and the held count restarts at 1.
    if (sequence.state == State::Finished) {
        // Another message under the same parity and total: collected afresh.
        sequence.state = State::Collecting;
        sequence.held.assign(sequence.held.size(), false);
        sequence.parts.assign(sequence.parts.size(), HeldPart{});
        sequence.started = nextStart++;
    }
    // Replacing a held part leaves the count as it was, so a full set that failed its parity goes
    // straight to complete again.
    sequence.parts[index] = HeldPart{text, frame};
    sequence.held[index] = true;
    sequence.lastNew = time;
    result.held = static_cast<int>(std::count(sequence.held.begin(), sequence.held.end(), true));
    if (result.held < sequence.total) {
        result.outcome = Outcome::NewPart;
        return result;
    }
    return complete(sequence, header);
}

SequenceCollector::Result SequenceCollector::complete(Sequence& sequence, const SequenceHeader& header) {
    Result result;
    result.header = header;
    result.held = sequence.total;
    std::vector<const DecodedText*> parts;
    parts.reserve(sequence.parts.size());
    std::size_t bytes = 0;
    for (const HeldPart& part : sequence.parts) {
        parts.push_back(&part.text);
        bytes += decodedLength(part.text);
    }
    // Returning before the state changes leaves the sequence collecting, so a corrected part can
    // still complete it.
    if (parityOf(parts) != sequence.parity) {
        result.outcome = Outcome::WrongParity;
        return result;
    }
    result.joinedBytes = bytes;
    // Set before the length check, so a message that is too long is also finished and repeats of
    // its parts are reported as known instead of refused again.
    sequence.state = State::Finished;
    // The limit of 65536 includes the trailing NULs: with three, 65533 bytes are joined and 65534
    // are refused.
    if (bytes + DecodedText::kTrailingNuls > static_cast<std::size_t>(kMaxJoinedLength)) {
        result.outcome = Outcome::TooLong;
        return result;
    }
    result.joined = join(parts);
    result.outcome = Outcome::Joined;
    return result;
}

std::string SequenceCollector::refusal(const Result& result) {
    const std::string sequence = "sequence of " + std::to_string(result.header.total) + " symbols (parity " +
                                 std::to_string(result.header.parity) + ")";
    switch (result.outcome) {
    case Outcome::TooLong:
        return sequence + ": the whole message of " + std::to_string(result.joinedBytes) +
               " bytes is longer than the " + std::to_string(kMaxJoinedLength - DecodedText::kTrailingNuls) +
               " a result may hold, not joined";
    case Outcome::WrongParity:
        return sequence + ": the parts' bytes do not match the parity, not joined";
    default:
        return {};
    }
}

// Also returns full sets whose parity did not match, since those are still collecting. The parts
// are copies and the sequences stay as they are.
std::vector<SequenceCollector::HeldPart> SequenceCollector::unfinished() const {
    std::vector<const Sequence*> order;
    for (const Sequence& sequence : sequences) {
        if (sequence.state == State::Collecting) {
            order.push_back(&sequence);
        }
    }
    std::sort(order.begin(), order.end(),
              [](const Sequence* a, const Sequence* b) { return a->started < b->started; });
    std::vector<HeldPart> out;
    for (const Sequence* sequence : order) {
        for (std::size_t i = 0; i < sequence->parts.size(); ++i) {
            if (sequence->held[i]) {
                out.push_back(sequence->parts[i]);
            }
        }
    }
    return out;
}

} // namespace kodeon
