/*
 * Judges how a register write went and words the result for the log. writeVerdict sorts a
 * WriteResult into one of three outcomes, and writeText builds its sentence on that verdict.
 * readBack fetches what the registers hold now, and readBackText compares those words with the
 * ones written.
 */
#include "tools/korva-host/polling/write_read_back.h"

namespace korvahost {

namespace {

std::string wordList(const std::vector<std::uint16_t>& words)
{
    std::string text;
    for (const auto word : words) text += (text.empty() ? "" : ",") + std::to_string(word);
    return text;
}

// "register 10" or "registers 10-12".
std::string registersText(const WriteResult& result)
{
    if (result.values.size() == 1) return "register " + std::to_string(result.address);
    // The last register is inclusive, hence the minus 1: address 10 with three values ends at 10 +
    // 3 - 1 = 12.
    return "registers " + std::to_string(result.address) + "-" +
           std::to_string(result.address + static_cast<int>(result.values.size()) - 1);
}

}  // namespace

ReadBack readBack(modbus::ModbusLine& line, int address, std::size_t count)
{
    ReadBack back;
    // Sized before the read, because the line fills the words through a bare pointer.
    back.words.resize(count);
    const modbus::ReadReply reply = line.read(modbus::RegisterTable::Holding, address,
                                              static_cast<int>(count), back.words.data());
    if (!reply.answered()) {
        // The zeros from resize must not pass for register contents, so a failed read leaves no
        // words, only the error.
        back.words.clear();
        back.error = reply.error;
    }
    return back;
}

WriteVerdict writeVerdict(const WriteResult& result)
{
    // Tested first: a refusal is Failed whatever the status holds.
    if (result.refused) return WriteVerdict::Failed;
    if (result.answered && result.status == korva_control::kWriteConfirmed) {
        return WriteVerdict::Confirmed;
    }
    return WriteVerdict::NotConfirmed;
}

std::string writeText(const WriteResult& result)
{
    switch (writeVerdict(result)) {
        case WriteVerdict::Confirmed:
            return "write confirmed";
        case WriteVerdict::Failed:
            return "write failed: " + result.lineError;
        case WriteVerdict::NotConfirmed:
            break;
    }
    if (!result.answered) return "write not confirmed: " + result.lineError;
    // Function 06 echoes the value and the address; function 16 the address and the count.
    if (!result.severalRegisters) {
        return "write not confirmed: the echo names register " +
               std::to_string(result.replyWords[1]) + " = " + std::to_string(result.replyWords[0]);
    }
    return "write not confirmed: the echo names " + std::to_string(result.replyWords[1]) +
           " registers from " + std::to_string(result.address);
}

std::string readBackText(const WriteResult& result)
{
    if (!result.readBack) return "";
    const ReadBack& back = *result.readBack;
    // Must come before the comparison: a failed read has no words and would otherwise be reported
    // as a wrong value.
    if (!back.error.empty())
        return "read back of " + registersText(result) + " failed: " + back.error;
    const bool one = result.values.size() == 1;
    const std::string held = "read back: " + registersText(result) + " = " + wordList(back.words);
    // Compares length, order and every word: 1,2,4 held against 1,2,3 written counts as not
    // applied, though two registers match.
    if (back.words == result.values) {
        return held + (one ? ": the value was applied" : ": the values were applied");
    }
    return held + (one ? ": not the value written (" : ": not the values written (") +
           wordList(result.values) + ")";
}

}  // namespace korvahost
