// Control requests other than register writes: the log line of every call, JSON requests
// (310, 320), read-outs of the JSON data (801, 803), the status answer, payload refusals and
// RefreshStatus.

#include <climits>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "tests/support/command_fixture.h"
#include "tests/support/test_cases.h"

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testsupport::CommandTest;
using testsupport::Words;

namespace {

// Copies just the characters, so the payload carries no terminating zero and its size is the exact
// text length.
std::vector<unsigned char> Text(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Builds the text the recorder's described() gives for a host call, so a test can compare name and
// arguments in one string. Call("DeviceIoControl", {802, 6, 4, 4}) gives "DeviceIoControl(802, 6,
// 4, 4)", and an empty list would give "name()".
std::string Call(const std::string& name, std::initializer_list<long long> args)
{
    std::string text = name + "(";
    for (auto it = args.begin(); it != args.end(); ++it) {
        text += (it == args.begin() ? "" : ", ") + std::to_string(*it);
    }
    return text + ")";
}

// An int rather than size_t, because it is used as the int outCap and compared with the int
// outLen.
constexpr int kPointerSize = static_cast<int>(sizeof(void*));

// ---- The log line ---------------------------------------------------------------------------

struct LoggedCall : testsupport::NamedCase {
    int code;
    // May be empty. The length passed is then 0, which is how the refused write is provoked.
    std::vector<unsigned char> payload;
};

class CommandLog : public CommandTest, public ::testing::WithParamInterface<LoggedCall> {};

// Checks the line itself and its timing. The recorder keeps the stdout text that existed at the
// moment of a host call, so finding the complete line there proves that it was written before the
// host was reached.
TEST_P(CommandLog, EveryCallLogsOneLineBeforeAnythingElse)
{
    const LoggedCall& c = GetParam();
    std::vector<unsigned char> out(64, kUntouched);
    int outLen = 0;
    device_->DeviceIoControl(c.code, c.payload.data(), static_cast<int>(c.payload.size()),
                             out.data(), static_cast<int>(out.size()), outLen);

    const std::string line = "korva_f::DeviceIoControl " + std::to_string(c.code);
    EXPECT_THAT(LogLines(), ElementsAre(line));
    // Commands that make no host call, such as the read-outs 801 and 803, skip this loop. For them
    // the single-line check above is the whole test.
    for (const auto& seen : recorder_.seen()) {
        EXPECT_EQ(seen.stdoutSoFar, line + "\n") << "host call " << seen.call;
    }
}

// Covers writes, JSON requests, read-outs, the status answer and a refusal, since the line must
// appear whichever way the command ends. Code -7 shows that the number is logged with its sign.
INSTANTIATE_TEST_SUITE_P(Codes, CommandLog,
                         ::testing::Values(LoggedCall{"SingleWrite", 206, Words({1, 2})},
                                           LoggedCall{"MultiWrite", 210, Words({1, 2, 3})},
                                           LoggedCall{"RefusedWrite", 206, {}},
                                           LoggedCall{"JsonControl", 310, Text("{}")},
                                           LoggedCall{"JsonControlByMode", 320, Text("{}")},
                                           LoggedCall{"JsonText", 801, {}},
                                           LoggedCall{"JsonAddress", 803, {}},
                                           LoggedCall{"StatusQuery", 802, {}},
                                           LoggedCall{"JsonQuery", 311, {}},
                                           LoggedCall{"NegativeCode", -7, {}}),
                         testsupport::CaseName());

// ---- JSON requests --------------------------------------------------------------------------

struct JsonRequestCase : testsupport::NamedCase {
    // 310 requires JSON in both modes tried here, 1 and 5. 320 requires it in modes 3 and 5 but
    // lets text that does not parse through in mode 1.
    int code;
    int mode;
    std::string text;
    int inLen;  // -1: the whole text
    // False means the text is refused after the port has been opened: OpenPort() is still
    // recorded, but DeviceIoControl is not.
    bool reachesHost;
    bool nullIn = false;  // the payload pointer is null (with inLen 0, the empty text)
};

// Arrays nested `depth` deep: jsoncpp's reader throws past about a thousand levels.
std::string NestedArrays(std::size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

class JsonRequest : public CommandTest, public ::testing::WithParamInterface<JsonRequestCase> {};

// The expected state is the same for passed and refused requests: the command is remembered, the
// write status is -1 and the output stays untouched. They differ just in the result and in whether
// the host's DeviceIoControl is called.
TEST_P(JsonRequest, PassesOnlyWhatItMayToTheHost)
{
    const JsonRequestCase& c = GetParam();
    // Set directly on the device, so the case needs no settings to select a mode.
    DeviceProbe::mode(*device_) = c.mode;
    // No terminating zero: the device must stop at inLen.
    const std::vector<unsigned char> payload = Text(c.text);
    // A negative inLen stands for the whole text, while 0 is kept as a real length. For "[1,2]"
    // with inLen 4 the device is offered "[1,2", which lacks its closing bracket and must not
    // parse even though the fifth byte is there in memory.
    const int inLen = c.inLen < 0 ? static_cast<int>(payload.size()) : c.inLen;
    std::vector<unsigned char> out(16, kUntouched);
    int outLen = kUntouchedLen;

    const int result = device_->DeviceIoControl(c.code, c.nullIn ? nullptr : payload.data(), inLen,
                                                out.data(), static_cast<int>(out.size()), outLen);

    if (c.reachesHost) {
        EXPECT_EQ(result, kHostResult);
        // The last two arguments are the capacity of out, 16, and the outLen the test started
        // with. Seeing kUntouchedLen there shows that the device hands outLen on without resetting
        // it, unlike the status answer further down, where the host sees 4 or 0.
        EXPECT_THAT(
            recorder_.described(),
            ElementsAre("OpenPort()", Call("DeviceIoControl", {c.code, inLen, 16, kUntouchedLen})));
    } else {
        EXPECT_EQ(result, -1);
        EXPECT_THAT(recorder_.described(), ElementsAre("OpenPort()"));
    }
    // Has to be an ASSERT, because the next lines index element 0 and would read past the end of
    // an empty list.
    ASSERT_FALSE(recorder_.seen().empty());
    // Element 0 is the OpenPort() call, so these two checks show that the command code and the
    // status -1 were already stored when the port was opened.
    EXPECT_EQ(recorder_.seen()[0].lastCmd, c.code);
    EXPECT_EQ(recorder_.seen()[0].writeStatus, -1);
    EXPECT_EQ(device_->lastCmd_, c.code);
    EXPECT_THAT(out, Each(kUntouched));
    EXPECT_EQ(outLen, kUntouchedLen);
    EXPECT_EQ(QueryStatus(), -1);
}

// The pairs matter more than the single cases: "not json" is refused by 310 in mode 1 but passed
// by 320 in the same mode. "// set\n42" shows that comments and a bare number count as JSON, so an
// object is not required. The depths 900 and 1200 lie on either side of the reader's nesting
// limit.
INSTANTIATE_TEST_SUITE_P(
    Requests, JsonRequest,
    ::testing::Values(
        JsonRequestCase{"ControlPassesAnObject", 310, 5, "{\"signal_id\":\"0A1\"}", -1, true},
        JsonRequestCase{"ControlRefusesNonJsonInMode1", 310, 1, "not json", -1, false},
        JsonRequestCase{"ControlRefusesNonJsonInMode5", 310, 5, "not json", -1, false},
        JsonRequestCase{"ControlReadsOnlyInLenBytes", 310, 1, "[1,2]", 4, false},
        JsonRequestCase{"ControlRefusesEmptyText", 310, 1, "{}", 0, false},
        JsonRequestCase{"ControlAllowsCommentsAndAnyValue", 310, 1, "// set\n42", -1, true},
        JsonRequestCase{"ByModePassesNonJsonInMode1", 320, 1, "not json", -1, true},
        JsonRequestCase{"ByModeRefusesNonJsonInMode5", 320, 5, "not json", -1, false},
        JsonRequestCase{"ByModeRefusesNonJsonInMode3", 320, 3, "not json", -1, false},
        JsonRequestCase{"ByModePassesAnObjectInMode5", 320, 5, "{\"signal_id\":1}", -1, true},
        // A null payload of length 0 is the empty text, as any zero-length buffer.
        JsonRequestCase{"ControlNullEmptyTextDoesNotParse", 310, 5, "", 0, false, true},
        JsonRequestCase{"ByModeNullEmptyTextGoesToTheHostInMode1", 320, 1, "", 0, true, true},
        JsonRequestCase{"ByModeNullEmptyTextDoesNotParseInMode5", 320, 5, "", 0, false, true},
        // Nesting the reader refuses by throwing does not parse; within its limit it does.
        JsonRequestCase{"ControlNestedPastTheReaderLimitDoesNotParse", 310, 5, NestedArrays(1200),
                        -1, false},
        JsonRequestCase{"ControlNestedWithinTheReaderLimitParses", 310, 5, NestedArrays(900), -1,
                        true},
        JsonRequestCase{"ByModeNestedPastTheReaderLimitDoesNotParseInMode5", 320, 5,
                        NestedArrays(1200), -1, false},
        JsonRequestCase{"ByModeNestedPastTheReaderLimitGoesToTheHostInMode1", 320, 1,
                        NestedArrays(1200), -1, true}),
    testsupport::CaseName());

// ---- Payload refusals -----------------------------------------------------------------------

struct RefusalCase : testsupport::NamedCase {
    // One of the four codes that take a payload: 206, 210, 310 or 320.
    int code;
    int mode;
    bool nullIn;
    // Passed to the device exactly as given, including negative values. The test's buffer really
    // holds 15 bytes, so a refusal of a non-null payload comes from the stated length and not from
    // the memory behind it.
    int inLen;
};

class PayloadRefusal : public CommandTest, public ::testing::WithParamInterface<RefusalCase> {};

// These refusals come earlier than those of unparsable JSON: the port is not opened and lastCmd_
// is not replaced. Just the log line is produced before the command returns -1.
TEST_P(PayloadRefusal, RefusesBeforeChangingStateOrCallingTheHost)
{
    const RefusalCase& c = GetParam();
    // A confirmed write: its state must survive the refused command.
    WriteOne(100, 500);
    // The reply carries the written value, 500, which confirms the write and makes the status 1. A
    // reply of 501 to the same write, as in later tests, makes it 3.
    Reply(500, 0);
    DeviceProbe::mode(*device_) = c.mode;
    // Drops the calls and log lines of the preparing write. Without this the checks for no host
    // call and for exactly one log line would count them too.
    Forget();

    const std::vector<unsigned char> buffer = Text("{\"signal_id\":1}");
    std::vector<unsigned char> out(16, kUntouched);
    int outLen = kUntouchedLen;
    EXPECT_EQ(device_->DeviceIoControl(c.code, c.nullIn ? nullptr : buffer.data(), c.inLen,
                                       out.data(), static_cast<int>(out.size()), outLen),
              -1);

    EXPECT_THAT(recorder_.described(), IsEmpty());
    EXPECT_THAT(LogLines(), ElementsAre("korva_f::DeviceIoControl " + std::to_string(c.code)));
    // For code 206 this check alone could not show a change, since the refused command has the
    // same code as the earlier write. The expected value 500 and the status 1 checked below cover
    // that case.
    EXPECT_EQ(device_->lastCmd_, 206);
    EXPECT_EQ(DeviceProbe::writeExpect(*device_), 500);
    EXPECT_THAT(out, Each(kUntouched));
    EXPECT_EQ(outLen, kUntouchedLen);
    EXPECT_EQ(QueryStatus(), 1);
}

// The 320 cases in mode 1 matter because that mode accepts text that does not parse, yet a null
// pointer with length 2 or a negative length must still be refused. INT_MIN has no positive
// counterpart in int, so length arithmetic that negates it would overflow.
INSTANTIATE_TEST_SUITE_P(
    Payloads, PayloadRefusal,
    ::testing::Values(RefusalCase{"SingleWriteNullIn", 206, 1, true, 4},
                      RefusalCase{"SingleWriteThreeBytes", 206, 1, false, 3},
                      RefusalCase{"SingleWriteNegativeLength", 206, 1, false, -4},
                      RefusalCase{"MultiWriteNullIn", 210, 1, true, 10},
                      RefusalCase{"MultiWriteThreeBytes", 210, 1, false, 3},
                      RefusalCase{"MultiWriteMostNegativeLength", 210, 1, false, INT_MIN},
                      RefusalCase{"ControlNullIn", 310, 1, true, 2},
                      RefusalCase{"ControlNegativeLength", 310, 5, false, -1},
                      RefusalCase{"ByModeNullInMode1", 320, 1, true, 2},
                      RefusalCase{"ByModeNegativeLengthMode1", 320, 1, false, -1},
                      RefusalCase{"ByModeNegativeLengthMode5", 320, 5, false, -1}),
    testsupport::CaseName());

// ---- JSON data read out as text (801) -------------------------------------------------------

struct TextRoomCase : testsupport::NamedCase {
    // INT_MIN is special: it is used as the capacity itself and not added to the length.
    int roomBeyondText;  // outCap minus the text's length
    bool nullOut;
    bool fits;
};

// Runs both texts below against the same capacities. Room is given relative to the text, so the
// cases stay right when the expected text changes length.
class JsonTextReadOut : public CommandTest, public ::testing::WithParamInterface<TextRoomCase> {
protected:
    // Expects outLen to hold the full text length even when the read-out fails, so a caller can
    // learn the size needed from a refused call. A failed read-out must leave the buffer
    // untouched, without a partial text.
    void ExpectReadOut(const std::string& expected)
    {
        const TextRoomCase& c = GetParam();
        const int length = static_cast<int>(expected.size());
        // For "null\n", 5 bytes long, a room of -1 gives capacity 4, 0 gives 5 and 8 gives 13.
        // Adding INT_MIN to the length would give a capacity that is no longer the most negative
        // one.
        const int outCap = c.roomBeyondText == INT_MIN ? INT_MIN : length + c.roomBeyondText;
        // The 8 extra bytes back the largest capacity claimed, length + 8, and also reveal writes
        // past the end of the text.
        std::vector<unsigned char> out(static_cast<std::size_t>(length) + 8, kUntouched);
        int outLen = kUntouchedLen;

        const int result = device_->DeviceIoControl(
            korva_control::kJsonText, nullptr, 0, c.nullOut ? nullptr : out.data(), outCap, outLen);

        EXPECT_EQ(outLen, length);
        if (c.fits) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(std::string(out.begin(), out.begin() + length), expected);
            // Also proves that no terminating zero follows the newline; a caller has to rely on
            // outLen for the end.
            EXPECT_THAT(std::vector<unsigned char>(out.begin() + length, out.end()),
                        Each(kUntouched));
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_THAT(out, Each(kUntouched));
        }
        EXPECT_THAT(recorder_.described(), IsEmpty());
    }
};

// Data nobody has filled is a JSON null, and with no completed round the read-out adds no update
// time to it.
TEST_P(JsonTextReadOut, EmptyDataIsNullAndANewline)
{
    ExpectReadOut("null\n");
}

TEST_P(JsonTextReadOut, DataIsCompactOneLineTextWithTheFreshUpdateTime)
{
    DeviceProbe::json(*device_)["温度"] = 25.5;
    DeviceProbe::json(*device_)["状态"] = "ok";
    // A completed round the JSON data has not caught up with: the read-out refreshes it first.
    device_->lastDataTime_ = boost::posix_time::time_from_string("2024-03-05 09:07:03");
    // Single-digit fields show that the time text is not padded with zeros: 09:07:03 appears as
    // 9:7:3.
    DeviceProbe::data(*device_).time = ttime{2024, 3, 5, 9, 7, 3};

    ExpectReadOut(
        "{\"\\u66f4\\u65b0\\u65f6\\u95f4\":\"2024-3-5 9:7:3\",\"\\u6e29\\u5ea6\":25.5,"
        "\"\\u72b6\\u6001\":\"ok\"}\n");
}

// ExactlyTheText must succeed: a capacity equal to the text length is enough, with no spare byte
// for a terminator.
INSTANTIATE_TEST_SUITE_P(Capacities, JsonTextReadOut,
                         ::testing::Values(TextRoomCase{"ExactlyTheText", 0, false, true},
                                           TextRoomCase{"RoomToSpare", 8, false, true},
                                           TextRoomCase{"OneByteShort", -1, false, false},
                                           TextRoomCase{"MostNegativeCapacity", INT_MIN, false,
                                                        false},
                                           TextRoomCase{"NullBuffer", 8, true, false}),
                         testsupport::CaseName());

// ---- JSON data handed out by address (803) --------------------------------------------------

struct AddressRoomCase : testsupport::NamedCase {
    // The capacity told to the device. The test's buffer has kPointerSize + 8 bytes whatever this
    // says.
    int outCap;
    bool nullOut;
    bool fits;
};

class JsonAddressReadOut : public CommandTest,
                           public ::testing::WithParamInterface<AddressRoomCase> {};

// The capacity needed follows the build: 8 bytes with 64-bit pointers, 4 with 32-bit ones. As with
// the text, outLen reports that size even when the call is refused.
TEST_P(JsonAddressReadOut, NeedsRoomForOnePointerOfThisBuild)
{
    const AddressRoomCase& c = GetParam();
    std::vector<unsigned char> out(kPointerSize + 8, kUntouched);
    int outLen = kUntouchedLen;

    const int result = device_->DeviceIoControl(korva_control::kJsonAddress, nullptr, 0,
                                                c.nullOut ? nullptr : out.data(), c.outCap, outLen);

    EXPECT_EQ(outLen, kPointerSize);
    if (c.fits) {
        EXPECT_EQ(result, 0);
        Json::Value* address = nullptr;
        // Copies the bytes into a real pointer variable, because a byte buffer should not be read
        // through a pointer of another type.
        std::memcpy(&address, out.data(), sizeof address);
        // The address is that of the device's own JSON data and not of a copy, so the caller must
        // not delete it and must not use it after the device is gone.
        EXPECT_EQ(address, &DeviceProbe::json(*device_));
        EXPECT_THAT(std::vector<unsigned char>(out.begin() + kPointerSize, out.end()),
                    Each(kUntouched));
    } else {
        EXPECT_EQ(result, -1);
        EXPECT_THAT(out, Each(kUntouched));
    }
    EXPECT_THAT(recorder_.described(), IsEmpty());
}

// OneByteShort is 7 in a 64-bit build and 3 in a 32-bit one, where it equals ThreeBytes.
INSTANTIATE_TEST_SUITE_P(
    Capacities, JsonAddressReadOut,
    ::testing::Values(AddressRoomCase{"OnePointer", kPointerSize, false, true},
                      AddressRoomCase{"RoomToSpare", kPointerSize + 8, false, true},
                      AddressRoomCase{"OneByteShort", kPointerSize - 1, false, false},
                      AddressRoomCase{"ThreeBytes", 3, false, false},
                      AddressRoomCase{"NegativeCapacity", -1, false, false},
                      AddressRoomCase{"NullBuffer", kPointerSize, true, false}),
    testsupport::CaseName());

using JsonReadOuts = CommandTest;

// Uses both read-outs on one device: a value written through the address from 803 must appear in
// the text from 801, which proves that they share the same data.
TEST_F(JsonReadOuts, AddressHandedOutReachesTheDataTheTextShows)
{
    device_->lastDataTime_ = boost::posix_time::time_from_string("2024-12-31 23:59:59");
    DeviceProbe::data(*device_).time = ttime{2024, 12, 31, 23, 59, 59};
    Json::Value* data = nullptr;
    int outLen = 0;
    // The pointer variable itself serves as the output buffer, so the device writes the address
    // straight into data.
    ASSERT_EQ(device_->DeviceIoControl(korva_control::kJsonAddress, nullptr, 0, &data, sizeof data,
                                       outLen),
              0);
    ASSERT_NE(data, nullptr);
    // The address is handed out after the update time has been refreshed.
    EXPECT_EQ((*data)["更新时间"].asString(), "2024-12-31 23:59:59");

    (*data)["a"] = 1;
    // The expected text takes 57 bytes, since each of the four escaped characters needs six, so 64
    // is enough. A longer key or value here may need a larger buffer.
    char text[64] = {};
    ASSERT_EQ(
        device_->DeviceIoControl(korva_control::kJsonText, nullptr, 0, text, sizeof text, outLen),
        0);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(outLen)),
              "{\"a\":1,\"\\u66f4\\u65b0\\u65f6\\u95f4\":\"2024-12-31 23:59:59\"}\n");
}

// The prepared write has failed, with 501 answered where 500 was expected, so its status is 3.
// Neither read-out may replace that status, the expected value or lastCmd_, whereas a JSON request
// resets the status to -1.
TEST_F(JsonReadOuts, LeaveTheWriteStateAlone)
{
    WriteOne(100, 500);
    Reply(501, 0);
    Forget();

    std::vector<unsigned char> out(64, kUntouched);
    int outLen = 0;
    for (int code : {801, 803}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(device_->DeviceIoControl(code, nullptr, 0, out.data(),
                                           static_cast<int>(out.size()), outLen),
                  0);
        EXPECT_EQ(device_->lastCmd_, 206);
        EXPECT_EQ(DeviceProbe::writeStatus(*device_), 3);
        EXPECT_EQ(DeviceProbe::writeExpect(*device_), 500);
    }
    EXPECT_THAT(recorder_.described(), IsEmpty());
}

// ---- Status answer for every other code -----------------------------------------------------

struct StatusCase : testsupport::NamedCase {
    int code;
    // The status takes 4 bytes; a smaller or negative capacity leaves it unwritten.
    int outCap;
    bool nullOut;
    bool answered;
};

class StatusAnswer : public CommandTest, public ::testing::WithParamInterface<StatusCase> {};

// The host gets the request whether or not the status fitted, and its result is what the caller
// receives. A missing answer therefore shows in outLen, not in the return value.
TEST_P(StatusAnswer, WritesTheStatusWhenItFitsAndHandsTheRequestToTheHost)
{
    const StatusCase& c = GetParam();
    WriteOne(100, 500);
    Reply(501, 0);  // failed: status 3
    Forget();

    // Three words make the 6 bytes that the host must see as inLen.
    const std::vector<unsigned char> payload = Words({1, 2, 3});
    std::vector<unsigned char> out(16, kUntouched);
    int outLen = kUntouchedLen;
    EXPECT_EQ(device_->DeviceIoControl(c.code, payload.data(), 6, c.nullOut ? nullptr : out.data(),
                                       c.outCap, outLen),
              kHostResult);

    const int answeredLen = c.answered ? 4 : 0;
    // The device sets outLen before calling the host: the last argument is already 4 or 0, not the
    // kUntouchedLen passed in. No OpenPort() is expected, unlike for a JSON request.
    EXPECT_THAT(recorder_.described(),
                ElementsAre(Call("DeviceIoControl", {c.code, 6, c.outCap, answeredLen})));
    EXPECT_EQ(outLen, answeredLen);
    std::vector<unsigned char> expected(16, kUntouched);
    if (c.answered) {
        const std::int32_t failed = 3;
        // The status is a 32-bit integer in the machine's own byte order; a little-endian machine
        // gives 03 00 00 00. The other 12 bytes must stay untouched.
        std::memcpy(expected.data(), &failed, sizeof failed);
    }
    EXPECT_THAT(out, ElementsAreArray(expected));
}

// The first four cases vary the code, including 0 and a negative one, to show that codes without a
// meaning of their own get the same answer. The rest keep 802 and vary the buffer.
INSTANTIATE_TEST_SUITE_P(Codes, StatusAnswer,
                         ::testing::Values(StatusCase{"StatusQuery", 802, 4, false, true},
                                           StatusCase{"JsonQueryRoomToSpare", 311, 16, false, true},
                                           StatusCase{"NegativeCode", -7, 4, false, true},
                                           StatusCase{"CodeZero", 0, 4, false, true},
                                           StatusCase{"ThreeBytes", 802, 3, false, false},
                                           StatusCase{"NoRoom", 802, 0, false, false},
                                           StatusCase{"NegativeCapacity", 802, -1, false, false},
                                           StatusCase{"NullBuffer", 802, 4, true, false}),
                         testsupport::CaseName());

// ---- RefreshStatus --------------------------------------------------------------------------

using RefreshStatus = CommandTest;

// The host is called once, but its result is dropped: -1 and 3 also come back as 1. No log line is
// written, unlike for DeviceIoControl.
TEST_F(RefreshStatus, ReturnsOneWhateverTheHostReports)
{
    for (int hostResult : {-1, 0, 1, 3}) {
        SCOPED_TRACE(hostResult);
        standin::hostResults().refreshStatus = hostResult;
        // Needed in every pass, or the second one would find two recorded calls.
        Forget();
        EXPECT_EQ(device_->RefreshStatus(), 1);
        EXPECT_THAT(recorder_.described(), ElementsAre("RefreshStatus()"));
        EXPECT_THAT(LogLines(), IsEmpty());
    }
}

}  // namespace
