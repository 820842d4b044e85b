#include "modbus/frame_classifier.h"

namespace modbus {

ReplyClass FrameClassifier::reply(const Frame& frame, const Request& request,
                                  Clock::time_point sent)
{
    const AwaitedReply& awaited = request.awaited;
    switch (frame.kind) {
        case FrameKind::Gone:
            return ReplyClass::Gone;
        case FrameKind::Damaged:
            return ReplyClass::Damaged;
        case FrameKind::OtherSlave:
            return owed_.othersOwe(awaited.slave) ? ReplyClass::OthersLateReply
                                                  : ReplyClass::OtherSlave;
        case FrameKind::Complete:
            break;
    }
    const std::vector<std::uint8_t>& bytes = frame.bytes;
    if (owed_.explains(bytes)) {
        return ReplyClass::LateReply;
    }
    if (timing_.repliesTakeWireTime &&
        frame.end - sent < timing_.carried(request.bytes.size(), bytes.size()) * 9 / 10) {
        return ReplyClass::TooEarly;
    }
    if (awaited.refusedBy(bytes)) {
        return ReplyClass::Exception;
    }
    const bool ours =
        static_cast<int>(bytes.size()) == awaited.replyLength && awaited.shapedLike(bytes);
    return ours ? ReplyClass::Answer : ReplyClass::OtherRequest;
}

UnaskedClass FrameClassifier::unasked(const Frame& frame,
                                      const std::vector<std::uint8_t>& lastReply) const
{
    if (frame.kind == FrameKind::Gone) {
        return UnaskedClass::Gone;
    }
    if (frame.kind != FrameKind::Complete) {
        return UnaskedClass::Noise;
    }
    if (frame.bytes == lastReply) {
        return UnaskedClass::Repeat;
    }
    return owed_.explains(frame.bytes) ? UnaskedClass::LateReply : UnaskedClass::Unexplained;
}

}  // namespace modbus
