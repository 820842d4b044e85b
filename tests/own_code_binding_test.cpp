// korva-host exports its symbols to the plug-in it loads (the host framework, time()), and the
// dynamic loader binds the plug-in's calls to a function of its own to an exported definition
// of the loading program before the plug-in's own. korva-host carries a copy of the plug-in's
// settings rules for `check`; these tests hold that the loaded plug-in still runs only its own
// code, in a program built as korva-host is.

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/signal_value_split.h"
#include "host/standin/plugin_library.h"
#include "tests/support/demangled.h"
#include "tools/korva-host/settings_check/settings_check.h"

namespace {

struct ExportedSymbol {
    std::string name;       // as the loader looks it up
    std::string demangled;  // as it reads
};

// The functions and objects a shared library defines and exports, from its dynamic symbol
// table (the library is built for this process's architecture).
std::vector<ExportedSymbol> exportedSymbols(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(image.data());
    if (image.size() < sizeof *header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0) {
        ADD_FAILURE() << path << " is not an ELF file";
        return {};
    }
    const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(image.data() + header->e_shoff);
    std::vector<ExportedSymbol> symbols;
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM) continue;
        const char* names = image.data() + sections[sections[i].sh_link].sh_offset;
        const auto* table =
            reinterpret_cast<const ElfW(Sym)*>(image.data() + sections[i].sh_offset);
        for (std::size_t s = 0; s < sections[i].sh_size / sizeof(ElfW(Sym)); ++s) {
            const ElfW(Sym)& symbol = table[s];
            const int type = ELF32_ST_TYPE(symbol.st_info);  // the same bits in both classes
            if (symbol.st_shndx == SHN_UNDEF || (type != STT_FUNC && type != STT_OBJECT) ||
                ELF32_ST_VISIBILITY(symbol.st_other) != STV_DEFAULT) {
                continue;
            }
            const char* name = names + symbol.st_name;
            symbols.push_back({name, testsupport::demangled(name)});
        }
    }
    return symbols;
}

// What the plug-in shares with its loading program by design: code of the standard library,
// Boost, yaml-cpp and jsoncpp instantiated from their headers (the same in both), and the host
// framework's classes, whose definitions belong to the host. A name may start with what it is
// ("typeinfo for ", "non-virtual thunk to ") and, for a function template, its return type.
bool sharedByDesign(const std::string& name)
{
    static const std::regex kShared(
        R"(^([a-zA-Z][a-zA-Z -]* (for|to) )*([\w*& ]+ )?)"
        R"(((std|boost|__gnu_cxx|YAML|Json)::|)"
        R"((VDeviceInterface|SMDVDevice|SMDSPDevice|SMDSPDeviceProvider|SMDController|SPModbus|)"
        R"(Provider|rule_value|ttime)(::|$)))");
    return std::regex_search(name, kShared);
}

void* loadedPluginHandle()
{
    static const standin::PluginLibrary library(KORVA_F_PLUGIN_PATH);
    return dlopen(KORVA_F_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
}

TEST(OwnCodeBinding, NoFunctionOfThePluginsOwnIsTakenOverByTheLoadingProgram)
{
    // Runs korva-host's copy of the settings rules, so that this program holds it.
    korvahost::CheckContext context;
    context.settingsName = "settings.json";
    const auto check = korvahost::checkSettings(Json::Value(), context);
    ASSERT_FALSE(check.findings.empty());

    void* plugin = loadedPluginHandle();
    ASSERT_NE(plugin, nullptr);
    std::vector<std::string> own, takenOver;
    for (const ExportedSymbol& symbol : exportedSymbols(KORVA_F_PLUGIN_PATH)) {
        if (sharedByDesign(symbol.demangled)) continue;
        own.push_back(symbol.demangled);
        // The loader looks a symbol up in the program's global scope before the plug-in's
        // own; whatever this finds is what the plug-in's calls would run.
        if (dlsym(RTLD_DEFAULT, symbol.name.c_str()) != nullptr) {
            takenOver.push_back(symbol.demangled);
        }
    }
    std::string list;
    for (const std::string& name : takenOver) list += "\n  " + name;
    EXPECT_TRUE(takenOver.empty()) << "the loading program defines:" << list;
    // The settings rules are among what the plug-in exports, so the test looks where it must.
    EXPECT_NE(std::find_if(
                  own.begin(), own.end(),
                  [](const std::string& name) { return name.rfind("SplitSignalValue(", 0) == 0; }),
              own.end());
}

TEST(OwnCodeBinding, ProgramAndPluginEachRunTheirOwnCopyOfTheRules)
{
    void* plugin = loadedPluginHandle();
    ASSERT_NE(plugin, nullptr);
    const std::string name =
        "_Z16SplitSignalValueRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE";
    void* pluginCopy = dlsym(plugin, name.c_str());
    ASSERT_NE(pluginCopy, nullptr)
        << testsupport::demangled(name.c_str()) << " is not exported by the plug-in";
    auto* programCopy = reinterpret_cast<void*>(&SplitSignalValue);
    EXPECT_NE(programCopy, pluginCopy);
    Dl_info where{};
    ASSERT_NE(dladdr(programCopy, &where), 0);
    Dl_info program{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&loadedPluginHandle), &program), 0);
    EXPECT_EQ(where.dli_fbase, program.dli_fbase)
        << "the program's copy lies in " << where.dli_fname;
    EXPECT_EQ(SplitSignalValue("A,B").name, "B");
}

}  // namespace
