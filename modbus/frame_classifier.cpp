/*
 * Sorts each frame into one class by a chain of tests in which the first match wins, so their
 * order is part of the rule. A frame with a transaction id is judged by that id and its header
 * alone; an RTU frame has none, so it is weighed against the replies still owed, the slave asked,
 * the time passed and the shape expected.
 */
#include "modbus/frame_classifier.h"

namespace modbus {

namespace {

bool answersRequest(const std::vector<std::uint8_t>& bytes, const AwaitedReply& awaited)
{
    return static_cast<int>(bytes.size()) == awaited.replyLength && awaited.shapedLike(bytes);
}

}  // namespace

ReplyClass FrameClassifier::reply(const Frame& frame, const Request& request,
                                  Clock::time_point sent)
{
    const AwaitedReply& awaited = request.awaited;
    switch (frame.kind) {
        case FrameKind::Gone:
            return ReplyClass::Gone;
        case FrameKind::Damaged:
            return ReplyClass::Damaged;
        case FrameKind::Complete:
            break;
    }
    if (frame.transaction) {
        return transactionReply(frame, request);
    }
    const std::vector<std::uint8_t>& bytes = frame.bytes;
    // Owed replies come before the slave and shape tests: a late reply from the same slave with
    // the same shape would otherwise pass as this request's answer.
    if (owed_.explains(bytes)) {
        return ReplyClass::LateReply;
    }
    if (bytes[0] != awaited.slave) {
        return owed_.givenUpCame(bytes) ? ReplyClass::GivenUpReply : ReplyClass::Damaged;
    }
    // A tenth is allowed for timing error. At 9600 baud 8N1, a 6-byte request, its CRC and a
    // 7-byte reply are 15 characters, about 15.6 ms, so a reply ending within about 14 ms is too
    // early. This precedes the exception test, so an early exception is not believed either.
    if (timing_.repliesTakeWireTime &&
        frame.end - sent < timing_.carried(request.bytes.size(), bytes.size()) * 9 / 10) {
        return ReplyClass::TooEarly;
    }
    if (awaited.refusedBy(bytes)) {
        return ReplyClass::Exception;
    }
    if (answersRequest(bytes, awaited)) {
        return ReplyClass::Answer;
    }
    return owed_.givenUpCame(bytes) ? ReplyClass::GivenUpReply : ReplyClass::OtherRequest;
}

// Over TCP the transaction id says whose a reply is, at any delay.
ReplyClass FrameClassifier::transactionReply(const Frame& frame, const Request& request) const
{
    const std::vector<std::uint8_t>& bytes = frame.bytes;
    if (!frame.headerFault.empty() || *frame.transaction != request.transaction ||
        bytes[0] != request.awaited.slave) {
        return ReplyClass::Discarded;
    }
    if (request.awaited.refusedBy(bytes)) {
        return ReplyClass::Exception;
    }
    // The id already ties the frame to this request, so a wrong shape means a damaged reply and
    // not another request's.
    return answersRequest(bytes, request.awaited) ? ReplyClass::Answer : ReplyClass::Damaged;
}

UnaskedClass FrameClassifier::unasked(const Frame& frame,
                                      const std::vector<std::uint8_t>& lastReply)
{
    if (frame.kind == FrameKind::Gone) {
        return UnaskedClass::Gone;
    }
    if (frame.kind != FrameKind::Complete) {
        return UnaskedClass::Noise;
    }
    if (frame.transaction) {
        return UnaskedClass::Discarded;
    }
    // Compared before the owed replies are consulted, so a reply sent twice is not taken for one
    // still owed.
    if (frame.bytes == lastReply) {
        return UnaskedClass::Repeat;
    }
    if (owed_.explains(frame.bytes)) {
        return UnaskedClass::LateReply;
    }
    if (owed_.givenUpCame(frame.bytes)) {
        return UnaskedClass::GivenUpReply;
    }
    return UnaskedClass::Unexplained;
}

// Needs a frame with a transaction id and at least one byte. The reasons are tried in the order
// transactionReply tests them, which leaves a differing unit as the only one for the last return.
std::string FrameClassifier::discardedWhy(const Frame& frame, const Request* request)
{
    const std::vector<std::uint8_t>& bytes = frame.bytes;
    std::string what = "a reply of unit " + std::to_string(bytes[0]) + ", transaction " +
                       std::to_string(*frame.transaction);
    if (!frame.headerFault.empty()) {
        return what + ", discarded: " + frame.headerFault;
    }
    if (request == nullptr) {
        return what + ", discarded: no request is waiting for a reply";
    }
    if (*frame.transaction != request->transaction) {
        return what + ", discarded: the request waiting is transaction " +
               std::to_string(request->transaction);
    }
    return what + ", discarded: the request waiting asked unit " +
           std::to_string(request->awaited.slave);
}

}  // namespace modbus
