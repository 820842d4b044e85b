/*
 * Plays one Modbus RTU device for the bus thread. answer() pushes a request through a socket pair
 * into a libmodbus slave, lets a read move the device into its next round if need be, and then
 * takes the slave's reply back out, changed as the current fault asks. Beginning a round draws a
 * new row of readings, applies a scheduled fault and loads the row into the registers, except
 * where the host has written. The registers, cells and round bookkeeping have no lock and belong
 * to the bus's thread; the fault and notes are shared under mutex_.
 */
#include "tools/korva-host/simulator/simulated_unit.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <modbus.h>

#include "modbus/register_encoding.h"

namespace korvahost {

namespace {

// The functions libmodbus's slave knows the length of: the frame of any other is cut after its
// function code and fails its CRC.
bool knownFunction(std::uint8_t function)
{
    static const std::set<std::uint8_t> known = {1, 2, 3, 4, 5, 6, 15, 16, 17, 22, 23};
    return known.count(function) != 0;
}

bool isRead(std::uint8_t function)
{
    return function >= MODBUS_FC_READ_COILS && function <= MODBUS_FC_READ_INPUT_REGISTERS;
}

// Meant for functions that isRead() accepts, 1 to 4; the default case then stands for function 3.
modbus::RegisterTable tableRead(std::uint8_t function)
{
    switch (function) {
        case MODBUS_FC_READ_COILS:
            return modbus::RegisterTable::Coil;
        case MODBUS_FC_READ_DISCRETE_INPUTS:
            return modbus::RegisterTable::Discrete;
        case MODBUS_FC_READ_INPUT_REGISTERS:
            return modbus::RegisterTable::Input;
        default:
            return modbus::RegisterTable::Holding;
    }
}

// Modbus sends a word high byte first: the bytes 0x01 0x2c are 300.
int wordAt(const std::uint8_t* bytes)
{
    return bytes[0] << 8 | bytes[1];
}

// The addresses the map's entries take in a table: from the first to the end of the last.
struct Span {
    int start = 0;
    int count = 0;
};

// Gaps between entries are part of the span: a two-word entry at 10 and a one-word entry at 20
// give start 10, count 11. A table without entries gets count 0, so libmodbus refuses each address
// in it. first starts at -1 because 0 is a valid address.
Span spanOf(const std::vector<modbus::RegisterEntry>& entries, modbus::RegisterTable table)
{
    int first = -1;
    int end = 0;
    for (const modbus::RegisterEntry& entry : entries) {
        if (entry.table != table) continue;
        first = first < 0 ? entry.address : std::min(first, entry.address);
        end = std::max(end, entry.address + entry.words());
    }
    return first < 0 ? Span{} : Span{first, end - first};
}

// Value entries first: a bit of a register then changes only its bit of what they wrote.
std::vector<modbus::RegisterEntry> inLoadingOrder(std::vector<modbus::RegisterEntry> entries)
{
    std::stable_partition(entries.begin(), entries.end(),
                          [](const modbus::RegisterEntry& entry) { return entry.bit < 0; });
    return entries;
}

void closeIfOpen(int& fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

// entries_ is put in loading order here and not reordered later, which seen_ depends on, since it
// holds indexes into it.
SimulatedUnit::SimulatedUnit(std::string name, int unit, const modbus::ModbusSettings& map,
                             SimulatedReadings readings, FaultSchedule faults)
    : name_(std::move(name)),
      unit_(unit),
      entries_(inLoadingOrder(map.registers)),
      readings_(std::move(readings)),
      schedule_(std::move(faults))
{
    int ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
        throw std::runtime_error("cannot simulate " + name_ + ": " + std::strerror(errno));
    }
    busEnd_ = ends[0];
    unitEnd_ = ends[1];
    using modbus::RegisterTable;
    const Span coils = spanOf(entries_, RegisterTable::Coil);
    const Span discrete = spanOf(entries_, RegisterTable::Discrete);
    const Span holding = spanOf(entries_, RegisterTable::Holding);
    const Span input = spanOf(entries_, RegisterTable::Input);
    registers_ =
        modbus_mapping_new_start_address(coils.start, coils.count, discrete.start, discrete.count,
                                         holding.start, holding.count, input.start, input.count);
    // The slave is never connected: it reads and writes its end of the pair. Parity and stop
    // bits mean nothing there; the bus paces the line.
    context_ = modbus_new_rtu("simulated", 9600, 'N', 8, 1);
    // The destructor does not run for an object whose constructor throws, so whatever was made by
    // now has to be released here.
    if (registers_ == nullptr || context_ == nullptr) {
        release();
        throw std::runtime_error("cannot simulate " + name_ + ": out of memory");
    }
    // With its id set, the slave ignores frames for other units but still takes unit 0, the
    // broadcast.
    modbus_set_slave(context_, unit_);
    modbus_set_socket(context_, unitEnd_);
    // A request is written whole before it is read: a wait means it was cut short.
    modbus_set_indication_timeout(context_, 0, 2000);
    modbus_set_byte_timeout(context_, 0, 2000);
}

SimulatedUnit::~SimulatedUnit()
{
    release();
}

// Copes with a half-made unit, as the constructor may leave one, and resets what it frees, so a
// second call does nothing.
void SimulatedUnit::release()
{
    if (context_ != nullptr) {
        modbus_set_socket(context_, -1);  // closed below
        modbus_free(context_);
        context_ = nullptr;
    }
    if (registers_ != nullptr) modbus_mapping_free(registers_);
    registers_ = nullptr;
    closeIfOpen(busEnd_);
    closeIfOpen(unitEnd_);
}

// Takes mutex_, which is not recursive, so no caller may hold it. beginRound() comes through here
// too: of a scheduled fault and one set by hand, the later one counts.
void SimulatedUnit::setFault(const simulated::UnitFault& fault)
{
    std::lock_guard<std::mutex> lock(mutex_);
    fault_ = fault;
    notes_.push_back("simulated device: fault " + simulated::unitFaultText(fault));
}

// Swapping under the lock hands the notes over and empties the list in one step, so no note is
// lost or told twice.
std::vector<std::string> SimulatedUnit::takeNotes()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> notes;
    notes.swap(notes_);
    return notes;
}

// Returns a copy, so answer() keeps to one fault for the whole request even if another thread sets
// a new one meanwhile.
simulated::UnitFault SimulatedUnit::currentFault()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return fault_;
}

UnitAnswer SimulatedUnit::answer(const std::uint8_t* frame, std::size_t length)
{
    std::vector<std::uint8_t> req(MODBUS_RTU_MAX_ADU_LENGTH);
    int reqLength = 0;
    UnitAnswer answer;
    if (!received(frame, length, req, reqLength)) {
        // A function libmodbus does not know, under our unit id: illegal function, as a device
        // that knows it not answers. Any other frame that fails is dropped, as on a line.
        if (length >= 4 && frame[0] == unit_ && !knownFunction(frame[1])) {
            answer.reply =
                exceptionReply({frame, frame + length}, MODBUS_EXCEPTION_ILLEGAL_FUNCTION);
            answer.pacedLength = answer.reply.size();
        }
        return answer;
    }
    Request request;
    // The frame is unit id, function, two bytes of address, then two bytes that are a count for
    // reads and multiple writes but a value or mask for the three functions below, which reach one
    // address. So 01 03 00 0a 00 02 reads 2 registers from 10. Function 17 has no such fields;
    // what is picked up for it goes unused.
    request.function = req[1];
    request.address = wordAt(&req[2]);
    request.count = request.function == MODBUS_FC_WRITE_SINGLE_COIL ||
                            request.function == MODBUS_FC_WRITE_SINGLE_REGISTER ||
                            request.function == MODBUS_FC_MASK_WRITE_REGISTER
                        ? 1
                        : wordAt(&req[4]);
    // Must come before the fault is fetched: a read that begins round 3 is already answered with
    // the fault scheduled for round 3. It also means that a silent unit goes on counting rounds.
    if (isRead(request.function)) followRounds(request);
    const simulated::UnitFault fault = currentFault();
    // Stands ahead of the faults, which act on replies to this unit alone: even a silent unit
    // takes a broadcast write.
    if (req[0] == 0) {
        // A broadcast: written by every unit, answered by none.
        modbus_reply(context_, req.data(), reqLength, registers_);
        holdWritten(request);
        return answer;
    }
    // Leaves before replyTo(), so a write addressed to a silent unit does not change its
    // registers.
    if (fault.kind == simulated::UnitFault::Kind::Silent) return answer;
    answer.reply = replyTo(req, reqLength, request, fault);
    // Taken before the fault alters the reply: a 7-byte reply cut to 3 by Truncate is still paced
    // as 7, and the stray bytes of Garbage are not counted.
    answer.pacedLength = answer.reply.size();
    switch (fault.kind) {
        case simulated::UnitFault::Kind::Late:
            answer.late = std::chrono::milliseconds(fault.lateMs);
            break;
        case simulated::UnitFault::Kind::Garbage:
            answer.reply.insert(answer.reply.begin(), {0xff, 0x00, 0xff});
            break;
        case simulated::UnitFault::Kind::Truncate:
            answer.reply.resize(answer.reply.size() / 2);
            break;
        case simulated::UnitFault::Kind::Babble:
            // A read of a failed cell has no reply, and then there is nothing for the extra frames
            // to follow.
            if (!answer.reply.empty()) answer.babble = babbleFrames();
            break;
        default:
            break;
    }
    return answer;
}

bool SimulatedUnit::received(const std::uint8_t* frame, std::size_t length,
                             std::vector<std::uint8_t>& req, int& reqLength)
{
    // What is left of an earlier frame (the part libmodbus did not read) is no part of this one.
    std::uint8_t left[256];
    while (recv(unitEnd_, left, sizeof left, MSG_DONTWAIT) > 0) {
    }
    // The same for the other direction: bytes the slave sent that were not collected would
    // otherwise open the next reply.
    takeSent();
    // A short write counts as a dropped request; the part that did get through is cleared by the
    // loop above at the next call.
    if (send(busEnd_, frame, length, MSG_NOSIGNAL) != static_cast<ssize_t>(length)) return false;
    reqLength = modbus_receive(context_, req.data());
    // modbus_receive() gives -1 for a bad CRC or a frame cut short, and 0 for a frame meant for
    // another unit.
    return reqLength > 0;
}

std::vector<std::uint8_t> SimulatedUnit::replyTo(const std::vector<std::uint8_t>& req,
                                                 int reqLength, const Request& request,
                                                 const simulated::UnitFault& fault)
{
    // Decided before libmodbus sees the request, so a write answered with this fault is not
    // applied.
    if (fault.kind == simulated::UnitFault::Kind::Exception) {
        return exceptionReply(req, fault.exceptionCode);
    }
    if (isRead(request.function)) {
        switch (cellsOf(request)) {
            case RecordedCell::Kind::Failed:
                return {};  // as the read that failed where it was recorded
            case RecordedCell::Kind::Refused:
                return exceptionReply(req, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
            case RecordedCell::Kind::Value:
                break;
        }
    }
    if (modbus_reply(context_, req.data(), reqLength, registers_) < 0) return takeSent();
    holdWritten(request);
    return takeSent();
}

// Built as a raw frame, which libmodbus closes with its CRC: its own exception reply takes only
// the codes it names.
std::vector<std::uint8_t> SimulatedUnit::exceptionReply(const std::vector<std::uint8_t>& req,
                                                        int code)
{
    // Clears the socket so that what is returned is this frame alone. Only the first two bytes of
    // req are used, which lets answer() pass a raw frame the slave did not accept.
    takeSent();
    // The top bit of the function code marks an exception: a read with function 0x03 that is
    // refused comes back as 0x83 followed by the code.
    std::uint8_t raw[] = {req[0], static_cast<std::uint8_t>(req[1] | 0x80),
                          static_cast<std::uint8_t>(code)};
    modbus_send_raw_request(context_, raw, sizeof raw);
    return takeSent();
}

// Frames no request asked for: a read reply of one register each, under the unit's id.
std::vector<std::vector<std::uint8_t>> SimulatedUnit::babbleFrames()
{
    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 0; i < simulated::kBabbleFrames; ++i) {
        // The 2 is the byte count of one register. The last byte runs from 0 to 4, so the frames
        // can be told apart.
        std::uint8_t raw[] = {static_cast<std::uint8_t>(unit_), MODBUS_FC_READ_HOLDING_REGISTERS, 2,
                              0xba, static_cast<std::uint8_t>(i)};
        modbus_send_raw_request(context_, raw, sizeof raw);
        // Collected after each send, because a stream socket keeps no boundary between two frames.
        frames.push_back(takeSent());
    }
    return frames;
}

// The slave writes in this same thread, so its reply is already in the socket when this runs. An
// empty socket ends the loop, and the result may be empty.
std::vector<std::uint8_t> SimulatedUnit::takeSent()
{
    std::vector<std::uint8_t> sent;
    std::uint8_t bytes[256];
    for (ssize_t got; (got = recv(busEnd_, bytes, sizeof bytes, MSG_DONTWAIT)) > 0;) {
        sent.insert(sent.end(), bytes, bytes + got);
    }
    return sent;
}

// With entries at 0 and 10, reads of 0 and then 10 share a round, and the next read of 0 begins
// another. A host's retry of a read counts the same way. A read that reaches no entry begins a
// round only if it is the very first.
void SimulatedUnit::followRounds(const Request& request)
{
    const modbus::RegisterTable table = tableRead(request.function);
    std::vector<std::size_t> reached;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const modbus::RegisterEntry& entry = entries_[i];
        // Tests two half-open ranges for overlap: a two-word entry at 2 is reached by a read of
        // register 3 alone.
        if (entry.table == table && entry.address < request.address + request.count &&
            entry.address + entry.words() > request.address) {
            reached.push_back(i);
        }
    }
    const bool again = std::any_of(reached.begin(), reached.end(),
                                   [this](std::size_t i) { return seen_.count(i) != 0; });
    if (round_ == 0 || again) beginRound();
    // Has to follow beginRound(), which clears seen_: the read that opens a round belongs to it.
    seen_.insert(reached.begin(), reached.end());
}

void SimulatedUnit::beginRound()
{
    ++round_;
    seen_.clear();
    cells_ = readings_.next();
    const auto scheduled = schedule_.find(round_);
    // A round the schedule does not name leaves the fault alone, so a fault lasts until another
    // replaces it.
    if (scheduled != schedule_.end()) setFault(scheduled->second);
    for (const modbus::RegisterEntry& entry : entries_) {
        const auto cell = cells_.find(entry.key);
        // A failed or refused cell has no value to load. The registers keep their earlier
        // contents, and replyTo() answers through cellsOf() before a read can get at them.
        if (cell != cells_.end() && cell->second.kind == RecordedCell::Kind::Value) {
            load(entry, cell->second.value);
        }
    }
}

void SimulatedUnit::load(const modbus::RegisterEntry& entry, double value)
{
    // One written word holds the whole entry: refreshing the other half of a 32-bit value would
    // leave a number that neither side meant.
    if (held(entry)) return;
    // Each table begins at its span's start, not at address 0: with holding registers from 10, the
    // entry at 12 is at index 2.
    switch (entry.table) {
        case modbus::RegisterTable::Coil:
        case modbus::RegisterTable::Discrete: {
            const bool coil = entry.table == modbus::RegisterTable::Coil;
            std::uint8_t* bits = coil ? registers_->tab_bits : registers_->tab_input_bits;
            const int start = coil ? registers_->start_bits : registers_->start_input_bits;
            std::uint16_t word = 0;
            modbus::encodeReading(entry, value, &word);
            // libmodbus keeps a whole byte for each coil or discrete input, so the bit needs no
            // masking into its neighbours.
            bits[entry.address - start] = static_cast<std::uint8_t>(word);
            return;
        }
        case modbus::RegisterTable::Holding:
            modbus::encodeReading(
                entry, value,
                registers_->tab_registers + (entry.address - registers_->start_registers));
            return;
        case modbus::RegisterTable::Input:
            modbus::encodeReading(entry, value,
                                  registers_->tab_input_registers +
                                      (entry.address - registers_->start_input_registers));
            return;
    }
}

bool SimulatedUnit::held(const modbus::RegisterEntry& entry) const
{
    for (int i = 0; i < entry.words(); ++i) {
        if (written_.count({static_cast<int>(entry.table), entry.address + i}) != 0) return true;
    }
    return false;
}

void SimulatedUnit::holdWritten(const Request& request)
{
    const bool coils = request.function == MODBUS_FC_WRITE_SINGLE_COIL ||
                       request.function == MODBUS_FC_WRITE_MULTIPLE_COILS;
    const bool words = request.function == MODBUS_FC_WRITE_SINGLE_REGISTER ||
                       request.function == MODBUS_FC_WRITE_MULTIPLE_REGISTERS ||
                       request.function == MODBUS_FC_MASK_WRITE_REGISTER;
    if (!coils && !words) return;
    const auto table =
        static_cast<int>(coils ? modbus::RegisterTable::Coil : modbus::RegisterTable::Holding);
    // Nothing removes an address from written_, so load() skips it for the rest of the unit's
    // life. A write of 2 registers at 10 holds 10 and 11.
    for (int i = 0; i < request.count; ++i) written_.insert({table, request.address + i});
}

RecordedCell::Kind SimulatedUnit::cellsOf(const Request& request) const
{
    const modbus::RegisterTable table = tableRead(request.function);
    RecordedCell::Kind kind = RecordedCell::Kind::Value;
    for (const modbus::RegisterEntry& entry : entries_) {
        if (entry.table != table || entry.address >= request.address + request.count ||
            entry.address + entry.words() <= request.address) {
            continue;
        }
        const auto cell = cells_.find(entry.key);
        if (cell == cells_.end()) continue;
        // Failed outranks Refused and ends the search, while Refused is only remembered: a read
        // over one of each gets no reply, not an exception.
        if (cell->second.kind == RecordedCell::Kind::Failed) return cell->second.kind;
        if (cell->second.kind == RecordedCell::Kind::Refused) kind = cell->second.kind;
    }
    return kind;
}

}  // namespace korvahost
