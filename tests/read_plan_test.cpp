// The request planner: the plan of least wire time under the limits of one request (125
// registers or 2000 bits, entries whole, no gap wider than maxGap, no refused register), on maps
// whose best plans are known and against a search of every plan on small random maps.

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "modbus/register_reads.h"
#include "tests/support/register_entry.h"
#include "tests/support/test_cases.h"

namespace {

using modbus::ReadRequest;
using modbus::RegisterEntry;
using modbus::RegisterTable;
using modbus::RegisterType;

constexpr auto H = RegisterTable::Holding;
constexpr auto I = RegisterTable::Input;
constexpr auto C = RegisterTable::Coil;
constexpr auto D = RegisterTable::Discrete;

using testsupport::entry;

std::vector<std::string> described(const std::vector<ReadRequest>& requests)
{
    std::vector<std::string> texts;
    for (const auto& request : requests) {
        texts.push_back(request.describe());
    }
    return texts;
}

std::vector<std::string> planned(const std::vector<RegisterEntry>& entries, int maxGap = 0,
                                 const modbus::RefusedRegisters& refused = {})
{
    return described(modbus::planReads(entries, maxGap, refused));
}

TEST(ReadPlan, NeighboursShareARequestAndGapsOrTablesSplit)
{
    EXPECT_THAT(
        planned({entry("b", H, 1), entry("a", H, 0), entry("c", H, 2, RegisterType::F32),
                 entry("far", H, 10), entry("in", I, 1)}),
        ::testing::ElementsAre("holding 0-3 (a, b, c)", "holding 10 (far)", "input 1 (in)"));
    // Two keys over the same registers are read once.
    EXPECT_THAT(planned({entry("whole", H, 4, RegisterType::U32), entry("high", H, 4)}),
                ::testing::ElementsAre("holding 4-5 (whole, high)"));
}

// Coils and discrete inputs are tables of their own; bits of one register share its read.
TEST(ReadPlan, BitTablesArePlannedApartAndBitsOfARegisterShareItsRead)
{
    RegisterEntry low = entry("low", H, 0);
    low.bit = 0;
    RegisterEntry high = entry("high", H, 0);
    high.bit = 15;
    EXPECT_THAT(planned({entry("door", D, 1), entry("fan", C, 0), entry("next", H, 1), low,
                         entry("breaker", D, 0), high, entry("heater", C, 1)}),
                ::testing::ElementsAre("holding 0-1 (low, high, next)", "coil 0-1 (fan, heater)",
                                       "discrete 0-1 (breaker, door)"));
}

// A bit read's reply carries eight bits a byte: its shape is the function and the bytes, so
// reads of 9 to 16 bits have replies of one shape, and one of 2000 bits (its limit) 250 bytes.
TEST(ReadPlan, ABitReadsReplyPacksEightBitsAByte)
{
    EXPECT_EQ(modbus::replyShape(C, 1), (modbus::ReplyShape{1, 1}));
    EXPECT_EQ(modbus::replyShape(C, 8), (modbus::ReplyShape{1, 1}));
    EXPECT_EQ(modbus::replyShape(C, 9), (modbus::ReplyShape{1, 2}));
    EXPECT_EQ(modbus::replyShape(D, 16), (modbus::ReplyShape{2, 2}));
    EXPECT_EQ(modbus::replyShape(D, 2000), (modbus::ReplyShape{2, 250}));
    EXPECT_EQ(modbus::replyShape(I, 2), (modbus::ReplyShape{4, 4}));
    EXPECT_EQ(modbus::wireCost(C, 2000).replyBytes, 255);
    EXPECT_EQ(modbus::wireCost(H, 125).replyBytes, 255);
    // 9600 8N1: request 8, reply 6 (one byte of bits), two gaps of 3.5: 21 characters, 21.875 ms.
    EXPECT_NEAR(modbus::wireTimeMs({ReadRequest{C, 0, 8, {}}}, modbus::SerialFormat{9600, 'N', 1}),
                21.875, 1e-4);
}

TEST(ReadPlan, NoBitRequestReadsMoreThan2000BitsAndGapsOfBitsCostAnEighth)
{
    std::vector<RegisterEntry> coils;
    for (int address = 0; address < 2100; ++address) {
        coils.push_back(entry("c" + std::to_string(address), C, address));
    }
    const auto requests = modbus::planReads(coils);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].count + requests[1].count, 2100);
    EXPECT_EQ(requests[0].count, 2000);
    // Across 62 unmapped coils one request of 64 bits (8 bytes) costs less than two of one bit
    // (a byte each, 21 characters a request).
    EXPECT_THAT(planned({entry("a", D, 0), entry("b", D, 63)}, 62),
                ::testing::ElementsAre("discrete 0-63 (a, b)"));
    EXPECT_THAT(planned({entry("a", D, 0), entry("b", D, 63)}, 61),
                ::testing::ElementsAre("discrete 0 (a)", "discrete 63 (b)"));
}

TEST(ReadPlan, NoRequestReadsMoreThan125RegistersNorSplitsAnEntry)
{
    std::vector<RegisterEntry> entries;
    for (int address = 0; address < 130; ++address) {
        entries.push_back(entry("r", H, address));
    }
    entries.push_back(entry("wide", H, 124, RegisterType::S32));  // 124-125
    const auto requests = modbus::planReads(entries);
    ASSERT_EQ(requests.size(), 2u);
    // 0-124 would leave "wide" to a second request that reads 124 again.
    EXPECT_EQ(requests[0].address, 0);
    EXPECT_EQ(requests[0].count, 124);
    EXPECT_EQ(requests[1].address, 124);
    EXPECT_EQ(requests[1].count, 6);
}

// One request costs 20 characters more than its registers (8 out, 5 back, two 3.5-character
// gaps); each register read across costs 2: across 9 unmapped registers one request is
// cheaper, across 10 it is not.
TEST(ReadPlan, AGapIsReadAcrossOnlyWhenAllowedCheaperAndNotRefused)
{
    const std::vector<RegisterEntry> nineApart = {entry("a", H, 0), entry("b", H, 10)};
    const std::vector<RegisterEntry> tenApart = {entry("a", H, 0), entry("b", H, 11)};
    EXPECT_THAT(planned(nineApart, 0), ::testing::ElementsAre("holding 0 (a)", "holding 10 (b)"));
    EXPECT_THAT(planned(nineApart, 8), ::testing::ElementsAre("holding 0 (a)", "holding 10 (b)"));
    EXPECT_THAT(planned(nineApart, 9), ::testing::ElementsAre("holding 0-10 (a, b)"));
    // Equal wire time: the plan reading fewer registers.
    EXPECT_THAT(planned(tenApart, 50), ::testing::ElementsAre("holding 0 (a)", "holding 11 (b)"));
    EXPECT_THAT(planned(nineApart, 9, {{H, 4}}),
                ::testing::ElementsAre("holding 0 (a)", "holding 10 (b)"));
    EXPECT_THAT(planned({entry("a", H, 0), entry("b", I, 2)}, 9),
                ::testing::ElementsAre("holding 0 (a)", "input 2 (b)"));
}

// A map given as runs of one-register entries, first and last address of each.
struct RegisterRun {
    int first;
    int last;
};

struct KnownPlanCase : testsupport::NamedCase {
    std::vector<RegisterRun> runs;
    int maxGap;
    std::vector<int> refused;         // unmapped holding registers the device refuses
    std::vector<std::string> ranges;  // the best plan: first-last of each request
};

class KnownBestPlan : public ::testing::TestWithParam<KnownPlanCase> {};

TEST_P(KnownBestPlan, IsThePlan)
{
    const KnownPlanCase& c = GetParam();
    std::vector<RegisterEntry> entries;
    for (const RegisterRun& run : c.runs) {
        for (int address = run.first; address <= run.last; ++address) {
            entries.push_back(entry("r" + std::to_string(address), H, address));
        }
    }
    modbus::RefusedRegisters refused;
    for (int address : c.refused) {
        refused.insert({H, address});
    }
    std::vector<std::string> ranges;
    for (const auto& request : modbus::planReads(entries, c.maxGap, refused)) {
        ranges.push_back(std::to_string(request.address) + "-" +
                         std::to_string(request.address + request.count - 1));
    }
    EXPECT_EQ(ranges, c.ranges);
}

// Maps where the 125-register limit meets gaps of different widths. Reading across every gap
// allowed and filling each request up to 125 registers costs more on the runs of the first map, on
// the gap of five and on the gaps of one, two and three.
INSTANTIATE_TEST_SUITE_P(
    ReadPlan, KnownBestPlan,
    ::testing::Values(
        // 300.0 ms at 9600 8N1, where 187-311 + 312-319 takes 318.8 ms.
        KnownPlanCase{"FourRunsCutAtTheWidestGap",
                      {{187, 240}, {250, 285}, {289, 314}, {316, 319}},
                      9,
                      {},
                      {"187-240", "250-319"}},
        KnownPlanCase{"TwoRunsAcrossAGapOfFive", {{0, 99}, {105, 139}}, 9, {}, {"0-99", "105-139"}},
        KnownPlanCase{"ThreeRunsCutAtTheGapOfEightNotTwo",
                      {{0, 59}, {62, 119}, {128, 180}},
                      9,
                      {},
                      {"0-119", "128-180"}},
        KnownPlanCase{"ARunOneShortOfTheLimitKeepsItsGapOfOneApart",
                      {{0, 123}, {125, 125}, {129, 140}},
                      9,
                      {},
                      {"0-123", "125-140"}},
        KnownPlanCase{"GapsOfOneTwoAndThreeAcross250Registers",
                      {{0, 40}, {42, 100}, {103, 170}, {174, 250}},
                      9,
                      {},
                      {"0-100", "103-170", "174-250"}},
        KnownPlanCase{"ARefusedRegisterMovesTheCut",
                      {{0, 59}, {62, 119}, {128, 180}},
                      9,
                      {61},
                      {"0-59", "62-180"}},
        KnownPlanCase{
            "ARunLongerThanTheLimitIsCutWhereTheLimitIs", {{0, 199}}, 9, {}, {"0-124", "125-199"}},
        KnownPlanCase{
            "WithoutMaxGapEveryGapIsACut", {{0, 99}, {101, 139}}, 0, {}, {"0-99", "101-139"}}),
    testsupport::CaseName());

// The cost of a plan, worked out from first principles: every entry read once, each request
// within the limits; numeric_limits::max() for a plan that breaks one.
constexpr double kInvalid = std::numeric_limits<double>::max();

struct SmallMap {
    std::vector<RegisterEntry> entries;
    int maxGap = 0;
    modbus::RefusedRegisters refused;
};

double requestCost(const SmallMap& map, const std::vector<const RegisterEntry*>& group,
                   const modbus::ReplyShapes& avoided)
{
    const RegisterTable table = group.front()->table;
    int first = std::numeric_limits<int>::max();
    int end = 0;
    for (const RegisterEntry* e : group) {
        if (e->table != table) return kInvalid;
        first = std::min(first, e->address);
        end = std::max(end, e->address + e->words());
    }
    const int count = end - first;
    if (count > (modbus::isBitTable(table) ? 2000 : 125) ||
        avoided.count(modbus::replyShape(table, count)) != 0) {
        return kInvalid;
    }
    // Each run of registers no entry of the request covers is a gap it reads across.
    std::vector<bool> covered(static_cast<std::size_t>(count), false);
    for (const RegisterEntry* e : group) {
        for (int w = 0; w < e->words(); ++w)
            covered[static_cast<std::size_t>(e->address + w - first)] = true;
    }
    int gap = 0;
    for (int address = first; address < end; ++address) {
        if (covered[static_cast<std::size_t>(address - first)]) {
            gap = 0;
            continue;
        }
        if (++gap > map.maxGap || map.refused.count({table, address}) != 0) return kInvalid;
    }
    // 8 bytes out; back slave, function, byte count, the data and the CRC; two 3.5-character
    // gaps.
    const int data = modbus::isBitTable(table) ? (count + 7) / 8 : 2 * count;
    return 8 + 5 + data + 7;
}

struct BestFound {
    int unread = std::numeric_limits<int>::max();
    double characters = kInvalid;
};

// Every way to read the entries (in address order) as consecutive groups, or to leave one
// unread: each entry starts a request, continues the one before, or is left out.
BestFound searchEveryPlan(const SmallMap& map, const modbus::ReplyShapes& avoided)
{
    std::vector<const RegisterEntry*> sorted;
    for (const auto& e : map.entries) sorted.push_back(&e);
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
        return a->table != b->table ? a->table < b->table : a->address < b->address;
    });
    const std::size_t n = sorted.size();
    std::size_t plans = 1;
    for (std::size_t i = 0; i < n; ++i) plans *= 3;
    BestFound best;
    for (std::size_t code = 0; code < plans; ++code) {
        std::vector<int> choice(n);
        std::size_t rest = code;
        for (std::size_t i = 0; i < n; ++i, rest /= 3) choice[i] = static_cast<int>(rest % 3);
        std::vector<std::vector<const RegisterEntry*>> groups;
        int unread = 0;
        bool possible = true;
        for (std::size_t i = 0; i < n && possible; ++i) {
            if (choice[i] == 2) {
                ++unread;
            } else if (choice[i] == 1) {
                // Continues the request of the entry just before, which must be in one.
                possible = i > 0 && choice[i - 1] != 2;
                if (possible) groups.back().push_back(sorted[i]);
            } else {
                groups.push_back({sorted[i]});
            }
        }
        if (!possible || unread > best.unread) continue;
        double characters = 0;
        for (const auto& group : groups) {
            const double cost = requestCost(map, group, avoided);
            characters = cost == kInvalid ? kInvalid : characters + cost;
            if (characters == kInvalid) break;
        }
        if (characters == kInvalid) continue;
        if (unread < best.unread || characters < best.characters) {
            best.unread = unread;
            best.characters = characters;
        }
    }
    return best;
}

// Maps of up to 9 entries of one or two words over up to some 180 registers, now and then with
// coils: runs, gaps of every width and overlaps, dense enough for the 125-register limit to
// matter.
SmallMap randomMap(std::mt19937& random)
{
    SmallMap map;
    const int entries = std::uniform_int_distribution<int>(1, 9)(random);
    const int tables = std::uniform_int_distribution<int>(0, 4)(random) == 0 ? 2 : 1;
    std::uniform_int_distribution<int> step(0, 9);
    int address = std::uniform_int_distribution<int>(0, 20)(random);
    for (int i = 0; i < entries; ++i) {
        const int kind = step(random);
        // Mostly touching; some gaps of 1-12, some of 25-60, now and then an overlap.
        address += kind < 4   ? 1
                   : kind < 7 ? std::uniform_int_distribution<int>(2, 13)(random)
                   : kind < 9 ? std::uniform_int_distribution<int>(26, 61)(random)
                              : 0;
        const bool wide = std::uniform_int_distribution<int>(0, 2)(random) == 0;
        const int other = std::uniform_int_distribution<int>(0, 2)(random);
        const RegisterTable table = tables == 1 ? H : other == 0 ? H : other == 1 ? I : C;
        map.entries.push_back(entry("e" + std::to_string(i), table, address,
                                    wide ? RegisterType::U32 : RegisterType::U16));
    }
    map.maxGap = std::uniform_int_distribution<int>(0, 12)(random);
    // A refused register here and there, between the entries or not.
    const int refusedCount = std::uniform_int_distribution<int>(0, 2)(random);
    for (int i = 0; i < refusedCount; ++i) {
        const int at = std::uniform_int_distribution<int>(0, address + 2)(random);
        bool mapped = false;
        for (const auto& e : map.entries) {
            mapped = mapped || (e.table == H && at >= e.address && at < e.address + e.words());
        }
        if (!mapped) map.refused.insert({H, at});
    }
    return map;
}

// Maps too big for that search, where the 125-register limit matters: 40-160 entries, mostly
// touching, between gaps of 1-12.
SmallMap randomLongRunsMap(std::mt19937& random)
{
    SmallMap map;
    const int entries = std::uniform_int_distribution<int>(40, 160)(random);
    std::uniform_int_distribution<int> step(0, 19);
    int address = 0;
    for (int i = 0; i < entries; ++i) {
        address += step(random) < 18 ? 1 : std::uniform_int_distribution<int>(2, 13)(random);
        const bool wide = std::uniform_int_distribution<int>(0, 5)(random) == 0;
        map.entries.push_back(entry("e" + std::to_string(i), H, address,
                                    wide ? RegisterType::U32 : RegisterType::U16));
        address += wide ? 1 : 0;
    }
    map.maxGap = std::uniform_int_distribution<int>(0, 12)(random);
    return map;
}

// The least wire time of any plan of consecutive entries, as the shortest path from the first
// entry to past the last over every request requestCost allows.
double shortestPlan(const SmallMap& map)
{
    std::vector<const RegisterEntry*> sorted;
    for (const auto& e : map.entries) sorted.push_back(&e);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto* a, const auto* b) { return a->address < b->address; });
    const std::size_t n = sorted.size();
    std::vector<double> least(n + 1, kInvalid);
    least[0] = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (least[i] == kInvalid) continue;
        std::vector<const RegisterEntry*> group;
        for (std::size_t j = i; j < n; ++j) {
            group.push_back(sorted[j]);
            if (sorted[j]->address - sorted[i]->address >= modbus::kMaxRegistersPerRead) break;
            const double cost = requestCost(map, group, {});
            if (cost != kInvalid) least[j + 1] = std::min(least[j + 1], least[i] + cost);
        }
    }
    return least[n];
}

struct PlanFound {
    int unread = 0;
    double characters = 0;
};

PlanFound planFound(const SmallMap& map, const modbus::ReplyShapes& avoided)
{
    std::vector<const RegisterEntry*> pointers;
    for (const auto& e : map.entries) pointers.push_back(&e);
    const auto plan = modbus::planReadsAvoiding(pointers, map.maxGap, map.refused, avoided);
    PlanFound found;
    found.unread = static_cast<int>(plan.unread.size());
    std::size_t served = plan.unread.size();
    for (const auto& request : plan.requests) {
        // Each request reads what it says, within the limits.
        EXPECT_EQ(requestCost(map, request.entries, avoided),
                  modbus::wireCost(request).characters())
            << request.describe();
        served += request.entries.size();
        found.characters += modbus::wireCost(request).characters();
    }
    EXPECT_EQ(served, map.entries.size());
    return found;
}

std::string describeMap(const SmallMap& map)
{
    std::string text = "maxGap " + std::to_string(map.maxGap) + ":";
    for (const auto& e : map.entries) {
        text += " " + std::string(modbus::tableName(e.table)) + " " + std::to_string(e.address) +
                (e.words() == 2 ? "w" : "");
    }
    for (const auto& r : map.refused) text += " refused " + std::to_string(r.second);
    return text;
}

TEST(ReadPlan, IsTheCheapestOfEveryPlanOnRandomMaps)
{
    std::mt19937 random(27);
    for (int trial = 0; trial < 200; ++trial) {
        const SmallMap map = randomMap(random);
        SCOPED_TRACE(describeMap(map));
        const BestFound best = searchEveryPlan(map, {});
        const PlanFound found = planFound(map, {});
        EXPECT_EQ(found.unread, 0);
        EXPECT_EQ(found.characters, best.characters);
    }
    for (int trial = 0; trial < 60; ++trial) {
        const SmallMap map = randomLongRunsMap(random);
        SCOPED_TRACE(describeMap(map));
        EXPECT_EQ(planFound(map, {}).characters, shortestPlan(map));
    }
}

// Where replies of some shapes may still come for earlier requests: the cheapest plan without
// them, leaving out as few entries as can be.
TEST(ReadPlan, AvoidingReplyShapesIsTheCheapestPlanWithoutThem)
{
    std::mt19937 random(2727);
    for (int trial = 0; trial < 200; ++trial) {
        const SmallMap map = randomMap(random);
        modbus::ReplyShapes avoided;
        const int shapes = std::uniform_int_distribution<int>(1, 3)(random);
        for (int i = 0; i < shapes; ++i) {
            const RegisterTable table = std::uniform_int_distribution<int>(0, 3)(random) ? H : C;
            avoided.insert(
                modbus::replyShape(table, std::uniform_int_distribution<int>(1, 12)(random)));
        }
        SCOPED_TRACE(describeMap(map));
        const BestFound best = searchEveryPlan(map, avoided);
        const PlanFound found = planFound(map, avoided);
        EXPECT_EQ(found.unread, best.unread);
        EXPECT_EQ(found.characters, best.characters);
    }
}

TEST(ReadPlan, AvoidingAShapeSplitsOrJoinsAndLeavesOutOnlyWhatCannotBeRead)
{
    const std::vector<RegisterEntry> entries = {entry("a", H, 0), entry("b", H, 1),
                                                entry("c", H, 5), entry("alone", H, 40)};
    std::vector<const RegisterEntry*> pointers;
    for (const auto& e : entries) pointers.push_back(&e);
    // Without maxGap: 0-1, 5, 40. With two-register replies owed, 0-1 is read as 0 and 1.
    auto plan = modbus::planReadsAvoiding(pointers, 0, {}, {modbus::replyShape(H, 2)});
    EXPECT_THAT(described(plan.requests),
                ::testing::ElementsAre("holding 0 (a)", "holding 1 (b)", "holding 5 (c)",
                                       "holding 40 (alone)"));
    EXPECT_TRUE(plan.unread.empty());
    // With one-register replies owed and maxGap 3: 0-1 and 5 joined, "alone" left out.
    plan = modbus::planReadsAvoiding(pointers, 3, {}, {modbus::replyShape(H, 1)});
    EXPECT_THAT(described(plan.requests), ::testing::ElementsAre("holding 0-5 (a, b, c)"));
    ASSERT_EQ(plan.unread.size(), 1u);
    EXPECT_EQ(plan.unread[0]->key, "alone");
}

}  // namespace
