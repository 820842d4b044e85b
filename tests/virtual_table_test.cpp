// The device's virtual operations in the slots the host's virtual table gives them: the host
// calls each operation through its slot number, so a declaration moved, added or missing in
// host/ or device/ calls the wrong function on the unit. Slots are measured from the compiled
// classes, through the pointer-to-member values of the C++ ABI, and from the library's own
// virtual table of korva_f; the expected order is the host's declared one.

#include <dlfcn.h>
#include <link.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "device/korva_f.h"
#include "tests/support/demangled.h"
#include "tests/support/loaded_plugin.h"

namespace {

constexpr std::ptrdiff_t kNotVirtual = -1;

// The virtual table slot that a pointer to a member function designates. Under the Itanium
// C++ ABI the pointer is {ptr, adj}; for a virtual function ptr holds 1 + the slot's byte
// offset in the table. The ARM variant keeps ptr as the plain offset and marks a virtual
// function by the lowest bit of adj, since code addresses there may be odd (Thumb).
template <typename MemberFunction>
std::ptrdiff_t VirtualSlot(MemberFunction member)
{
    struct Representation {
        std::ptrdiff_t ptr;
        std::ptrdiff_t adj;
    };
    static_assert(sizeof(MemberFunction) == sizeof(Representation), "ABI's pointer to member");
    Representation rep;
    std::memcpy(&rep, &member, sizeof rep);
    const auto slotSize = static_cast<std::ptrdiff_t>(sizeof(void*));
#if defined(__arm__) || defined(__aarch64__)
    return (rep.adj & 1) != 0 ? rep.ptr / slotSize : kNotVirtual;
#else
    return (rep.ptr & 1) != 0 ? (rep.ptr - 1) / slotSize : kNotVirtual;
#endif
}

struct Operation {
    const char* name;
    std::ptrdiff_t slot;
};

// Every virtual operation of a korva_f, in the host's declared order. The virtual destructor
// comes after the first eight; under the ABI it takes two slots (complete and deleting), and
// its address cannot be taken, so it is measured from the library's table below.
using D = korva_f;
const std::vector<Operation>& DeclaredOrder()
{
    static const std::vector<Operation> operations = {
        {"Get_Value", VirtualSlot(static_cast<float (D::*)(unsigned int, const std::string&) const>(
                          &D::Get_Value))},
        {"LoadFromCache(string)",
         VirtualSlot(static_cast<int (D::*)(const std::string&)>(&D::LoadFromCache))},
        {"LoadFromCache(bytes)",
         VirtualSlot(static_cast<int (D::*)(const unsigned char*, int)>(&D::LoadFromCache))},
        {"DataId", VirtualSlot(&D::DataId)},
        {"DeviceType", VirtualSlot(&D::DeviceType)},
        {"DeviceIoControl", VirtualSlot(&D::DeviceIoControl)},
        {"RoundDone", VirtualSlot(&D::RoundDone)},
        {"UseControllerDb", VirtualSlot(&D::UseControllerDb)},
        {"Reset", VirtualSlot(&D::Reset)},
        {"InitV", VirtualSlot(&D::InitV)},
        {"Init", VirtualSlot(&D::Init)},
        {"InitSetting", VirtualSlot(&D::InitSetting)},
        {"IsSupportDevice", VirtualSlot(&D::IsSupportDevice)},
        {"GetChildVDevice", VirtualSlot(&D::GetChildVDevice)},
        {"GetAllChildVDevices", VirtualSlot(&D::GetAllChildVDevices)},
        {"SendSP", VirtualSlot(&D::SendSP)},
        {"SendDelayData", VirtualSlot(&D::SendDelayData)},
        {"SendDoData", VirtualSlot(&D::SendDoData)},
        {"ReadDi", VirtualSlot(&D::ReadDi)},
        {"ReadAi", VirtualSlot(&D::ReadAi)},
        {"Get_SP_Value", VirtualSlot(&D::Get_SP_Value)},
        {"RefreshStatus", VirtualSlot(&D::RefreshStatus)},
        {"process", VirtualSlot(&D::process)},
        {"IsProcessing", VirtualSlot(&D::IsProcessing)},
        {"IsStalled", VirtualSlot(&D::IsStalled)},
        {"SendData", VirtualSlot(&D::SendData)},
        {"SendParityData", VirtualSlot(&D::SendParityData)},
        {"OpenPort", VirtualSlot(&D::OpenPort)},
        {"ClosePort", VirtualSlot(&D::ClosePort)},
        {"process_payload", VirtualSlot(&D::process_payload)},
        {"on_error", VirtualSlot(&D::on_error)},
        {"RunCheckThreshold", VirtualSlot(&D::RunCheckThreshold)},
        {"GenJsonData", VirtualSlot(&D::GenJsonData)},
    };
    return operations;
}

constexpr std::size_t kInterfaceOperations = 8;  // VDeviceInterface's, before the destructor
constexpr std::size_t kDestructorSlots = 2;

std::size_t ExpectedSlot(std::size_t position)
{
    return position < kInterfaceOperations ? position : position + kDestructorSlots;
}

// The demangled name of the function at a code address, from the dynamic symbols.
std::string FunctionAt(const void* address)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_sname == nullptr) {
        return "(no symbol)";
    }
    return testsupport::demangled(info.dli_sname);
}

// The virtual table a device of the loaded library calls through: its entries, from the
// object's own table pointer, and its size, from the symbol the linker gave it.
struct LibraryTable {
    std::string symbol;
    void* const* entries = nullptr;  // what the object points at: past the offset to the top
                                     // and the type information
    std::size_t slots = 0;
};

LibraryTable DeviceTable(const korva_f& device)
{
    LibraryTable table;
    std::memcpy(&table.entries, &device, sizeof table.entries);
    void* const* start = table.entries - 2;
    Dl_info info{};
    void* symbolEntry = nullptr;
    if (dladdr1(start, &info, &symbolEntry, RTLD_DL_SYMENT) == 0 || symbolEntry == nullptr ||
        info.dli_saddr != start) {
        return table;
    }
    const auto* entry = static_cast<const ElfW(Sym)*>(symbolEntry);
    table.symbol = info.dli_sname;
    table.slots = entry->st_size / sizeof(void*) - 2;
    return table;
}

std::size_t PositionOf(const std::string& name)
{
    const std::vector<Operation>& operations = DeclaredOrder();
    for (std::size_t i = 0; i < operations.size(); ++i) {
        if (name == operations[i].name) {
            return i;
        }
    }
    ADD_FAILURE() << "no operation " << name;
    return 0;
}

}  // namespace

TEST(VirtualTable, OperationsSitInTheDeclaredSlots)
{
    const std::vector<Operation>& operations = DeclaredOrder();
    for (std::size_t i = 0; i < operations.size(); ++i) {
        EXPECT_EQ(operations[i].slot, static_cast<std::ptrdiff_t>(ExpectedSlot(i)))
            << operations[i].name << " is not in slot " << ExpectedSlot(i);
    }
}

TEST(VirtualTable, LibraryTableHoldsTheDestructorAndNothingBeyondTheDeclaredOperations)
{
    const testsupport::DevicePtr device = testsupport::makeDevice();
    const LibraryTable table = DeviceTable(*device);
    ASSERT_EQ(table.symbol, "_ZTV7korva_f") << "the device's table is no exported symbol";
    EXPECT_EQ(table.slots, DeclaredOrder().size() + kDestructorSlots);
    for (std::size_t slot = kInterfaceOperations; slot < kInterfaceOperations + kDestructorSlots;
         ++slot) {
        EXPECT_EQ(FunctionAt(table.entries[slot]), "korva_f::~korva_f()") << "slot " << slot;
    }
}

TEST(VirtualTable, LibraryTableCallsTheDeviceOwnOperationsFromTheirSlots)
{
    const testsupport::DevicePtr device = testsupport::makeDevice();
    const LibraryTable table = DeviceTable(*device);
    ASSERT_EQ(table.symbol, "_ZTV7korva_f");
    // The operations korva_f and its template base implement themselves. (korva_f's empty
    // RunCheckThreshold is left out: the linker may fold it with any other empty function.)
    const std::string korva = "korva_f::";
    const std::string base = "UniDataDevice<korva_f_Data_t, SPModbus, 5156>::";
    const std::string text =
        "std::__cxx11::basic_string<char, std::char_traits<char>, "
        "std::allocator<char> > const&";
    const std::pair<const char*, std::string> own[] = {
        {"Get_Value", korva + "Get_Value(unsigned int, " + text + ") const"},
        {"LoadFromCache(bytes)", base + "LoadFromCache(unsigned char const*, int)"},
        {"DeviceIoControl", korva + "DeviceIoControl(int, void const*, int, void*, int, int&)"},
        {"RoundDone", base + "RoundDone()"},
        {"InitSetting", korva + "InitSetting(Json::Value const&)"},
        {"RefreshStatus", korva + "RefreshStatus()"},
        {"process_payload", korva + "process_payload(SPModbus::tab_type, unsigned int)"},
        {"GenJsonData", korva + "GenJsonData()"},
    };
    for (const auto& [name, function] : own) {
        const std::size_t slot = ExpectedSlot(PositionOf(name));
        ASSERT_LT(slot, table.slots) << name;
        EXPECT_EQ(FunctionAt(table.entries[slot]), function) << name << " in slot " << slot;
    }
}
