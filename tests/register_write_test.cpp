// Register writes (206, 210) and their confirmation from the device's later replies.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/command_fixture.h"
#include "tests/support/test_cases.h"

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testsupport::CommandTest;
using testsupport::UnalignedPayload;
using testsupport::Words;

namespace {

// Drives register writes on device_ and checks both halves of each: what goes out, and how a later
// reply settles it. Forget() drops the calls recorded so far, so the expectations after it cover
// just the step under test. QueryStatus() gives -1 while no verdict stands, 1 after a matching
// reply and 3 after a differing one. A 206 is judged by the reply's first word against the value
// written, a 210 by both words: 16, then the register count.
constexpr std::uint16_t kValue = 500;

// Five 16-bit words, ten bytes: 100 is the address and 1 to 4 are register values, so a 210 sent
// with them expects a count of 4.
std::vector<unsigned char> FourRegisters()
{
    return Words({100, 1, 2, 3, 4});
}

// Nine bytes are left: two of address, three whole words and half of a fourth, so the count to
// confirm is (9 - 2) / 2 = 3, rounded down.
std::vector<unsigned char> ThreeRegistersAndAnOddByte()
{
    auto bytes = FourRegisters();
    bytes.pop_back();
    return bytes;
}

using SingleRegisterWrite = CommandTest;

TEST_F(SingleRegisterWrite, GoesOutWithUnsignedWordsAndStaysPendingUntilAReply)
{
    // A confirmed earlier write shows that the new command resets the state before it writes.
    WriteOne(1, 7);
    Reply(7, 0);
    Forget();

    // 65534 is above 32767, the signed 16-bit maximum; taken as signed it would appear as -2 in
    // the recorded call and in writeExpect.
    const UnalignedPayload payload(Words({40001, 65534}));
    // Both outputs start with marker values, so a command that stores anything in either is
    // caught, even if it returns 0.
    std::vector<unsigned char> out(8, kUntouched);
    int outLen = kUntouchedLen;
    EXPECT_EQ(device_->DeviceIoControl(korva_control::kWriteRegister, payload.data(), 4, out.data(),
                                       static_cast<int>(out.size()), outLen),
              0);

    EXPECT_THAT(recorder_.described(),
                ElementsAre("OpenPort()", "modbus_write_register(40001, 65534)"));
    const auto& seen = recorder_.seen();
    // One snapshot of the device belongs to each recorded call; the fatal size check guards the
    // two indexes below.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].lastCmd, 206);
    // Already -1 at OpenPort(): the earlier write's confirmed status is gone before the port is
    // touched.
    EXPECT_EQ(seen[0].writeStatus, -1);
    // The reply may be handled on another thread as soon as the write is out: all in place.
    EXPECT_EQ(seen[1].lastCmd, 206);
    EXPECT_EQ(seen[1].writeStatus, -1);
    EXPECT_EQ(seen[1].writeExpect, 65534);
    EXPECT_THAT(out, Each(kUntouched));
    EXPECT_EQ(outLen, kUntouchedLen);
    EXPECT_EQ(QueryStatus(), -1);
}

// inLen counts bytes, the address's two included; values are the registers that must go out,
// (inLen - 2) / 2 of them, rounded down.
struct MultiWriteCase : testsupport::NamedCase {
    int inLen;
    std::vector<std::int64_t> values;
};

class MultiRegisterWrite : public CommandTest,
                           public ::testing::WithParamInterface<MultiWriteCase> {};

TEST_P(MultiRegisterWrite, WritesOneRegisterPerWholeWordAfterTheAddress)
{
    const MultiWriteCase& c = GetParam();
    const UnalignedPayload payload(Words({40001, 1, 0x8000, 0xFFFF, 4}));
    std::vector<unsigned char> out(8, kUntouched);
    int outLen = kUntouchedLen;
    // The same ten bytes lie behind every case, so a command that read past inLen would send
    // registers the case does not list.
    EXPECT_EQ(device_->DeviceIoControl(korva_control::kWriteRegisters, payload.data(), c.inLen,
                                       out.data(), static_cast<int>(out.size()), outLen),
              0);

    const int count = static_cast<int>(c.values.size());
    std::string values;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
        // The separator precedes each value but the first; nine bytes give "1, 32768, 65535", the
        // form the recorded call uses.
        values += (i ? ", " : "") + std::to_string(c.values[i]);
    }
    EXPECT_THAT(recorder_.described(),
                ElementsAre("OpenPort()", "modbus_write_registers(40001, " + std::to_string(count) +
                                              ", [" + values + "])"));
    const auto& seen = recorder_.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].lastCmd, 210);
    EXPECT_EQ(seen[0].writeStatus, -1);
    // For 210 the expectation is the number of registers, not a value: 3 in the nine-byte case.
    EXPECT_EQ(seen[1].writeExpect, count);
    EXPECT_THAT(out, Each(kUntouched));
    EXPECT_EQ(outLen, kUntouchedLen);
    EXPECT_EQ(QueryStatus(), -1);
}

INSTANTIATE_TEST_SUITE_P(PayloadLengths, MultiRegisterWrite,
                         ::testing::Values(MultiWriteCase{"FourWords", 10, {1, 0x8000, 0xFFFF, 4}},
                                           MultiWriteCase{
                                               "OddLastByteIgnored", 9, {1, 0x8000, 0xFFFF}},
                                           MultiWriteCase{"OneWord", 4, {1}}),
                         testsupport::CaseName());

// first and second are the reply's two words. A mismatch still counts as a handled reply: Reply()
// returns 0 whether status is 1 or 3.
struct ReplyCase : testsupport::NamedCase {
    int code;
    std::vector<unsigned char> payload;
    std::uint16_t first;
    std::uint16_t second;
    int status;
};

class WriteConfirmation : public CommandTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(WriteConfirmation, ReplyDecidesTheStatusAndResetsTheBase)
{
    const ReplyCase& c = GetParam();
    ASSERT_EQ(Command(c.code, c.payload), 0);
    Forget();

    EXPECT_EQ(Reply(c.first, c.second), 0);
    EXPECT_THAT(recorder_.described(), ElementsAre("Reset()"));
    EXPECT_EQ(QueryStatus(), c.status);
}

// For 206, (500, 77) confirms and (77, 500) does not. A written 0 is confirmed by 0, so zero
// cannot double as "nothing expected". For 210, order matters too: (16, 4) confirms four
// registers, (4, 16) gives 3.
INSTANTIATE_TEST_SUITE_P(
    Replies, WriteConfirmation,
    ::testing::Values(
        ReplyCase{"SingleMatchingValue", 206, Words({100, kValue}), kValue, 0, 1},
        ReplyCase{"SingleSecondWordPlaysNoPart", 206, Words({100, kValue}), kValue, 77, 1},
        ReplyCase{"SingleValueOnlyInSecondWord", 206, Words({100, kValue}), 77, kValue, 3},
        ReplyCase{"SingleOtherValue", 206, Words({100, kValue}), kValue + 1, kValue, 3},
        ReplyCase{"SingleZeroValueMatchesZero", 206, Words({100, 0}), 0, 0, 1},
        ReplyCase{"MultiMarkAndCount", 210, FourRegisters(), 16, 4, 1},
        ReplyCase{"MultiCountWithoutTheOddByte", 210, ThreeRegistersAndAnOddByte(), 16, 3, 1},
        ReplyCase{"MultiWrongCount", 210, FourRegisters(), 16, 5, 3},
        ReplyCase{"MultiCountWithoutMark", 210, FourRegisters(), 6, 4, 3},
        ReplyCase{"MultiWordsSwapped", 210, FourRegisters(), 4, 16, 3}),
    testsupport::CaseName());

using WriteConfirmationHistory = CommandTest;

// Neither verdict is final: replies of 500, 499 and 500 to one write of 500 give 1, 3 and 1, so
// the expected value has to outlive a verdict.
TEST_F(WriteConfirmationHistory, EveryLaterReplyIsJudgedAgainAgainstTheSameWrite)
{
    WriteOne(100, kValue);
    Forget();

    EXPECT_EQ(Reply(kValue, 0), 0);
    EXPECT_EQ(QueryStatus(), 1);
    EXPECT_EQ(Reply(kValue - 1, 0), 0);
    EXPECT_EQ(QueryStatus(), 3);
    EXPECT_EQ(Reply(kValue, 0), 0);
    EXPECT_EQ(QueryStatus(), 1);
    EXPECT_THAT(recorder_.described("Reset"), ElementsAre("Reset()", "Reset()", "Reset()"));
}

TEST_F(WriteConfirmationHistory, RepliesWithoutAWriteToJudgeChangeNothing)
{
    // Before any command, and after each JSON request that follows a confirmed write.
    const std::string request = "{\"signal_id\":1}";
    const std::vector<unsigned char> json(request.begin(), request.end());
    // 0 must come first: it stands for no command at all and relies on a device that the later
    // passes, which share it, have already used.
    for (int code : {0, 310, 320}) {
        SCOPED_TRACE(code);
        if (code != 0) {
            WriteOne(100, kValue);
            // Confirmed before the request goes out, so the -1 below shows that the request clears
            // the old verdict as well.
            Reply(kValue, 0);
            ASSERT_EQ(Command(code, json), kHostResult);
        }
        Forget();

        EXPECT_EQ(Reply(kValue, 0), 1);
        EXPECT_EQ(Reply(16, 1), 1);
        EXPECT_THAT(recorder_.described(), IsEmpty());
        EXPECT_EQ(QueryStatus(), -1);
    }
}

}  // namespace
