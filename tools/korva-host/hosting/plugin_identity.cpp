#include "tools/korva-host/hosting/plugin_identity.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstring>
#include <filesystem>

#include "host/standin/plugin_library.h"
#include "tools/korva-host/io/file_digest.h"

namespace korvahost {

namespace {

constexpr char kNoteOwner[] = "korva";
constexpr ElfW(Word) kVersionNote = 1;

struct NoteSearch {
    ElfW(Addr) base = 0;
    std::string version;
};

std::size_t padded(std::size_t size)
{
    return (size + 3) & ~std::size_t{3};
}

// The version note among the notes of one PT_NOTE segment.
void readNotes(const char* at, std::size_t size, std::string& version)
{
    const char* end = at + size;
    while (static_cast<std::size_t>(end - at) >= sizeof(ElfW(Nhdr))) {
        ElfW(Nhdr) header;
        std::memcpy(&header, at, sizeof header);
        const char* name = at + sizeof header;
        const char* desc = name + padded(header.n_namesz);
        if (desc + header.n_descsz > end) return;
        if (header.n_type == kVersionNote && header.n_namesz == sizeof kNoteOwner &&
            std::memcmp(name, kNoteOwner, sizeof kNoteOwner) == 0 && header.n_descsz > 0) {
            version.assign(desc, strnlen(desc, header.n_descsz));
            return;
        }
        at = desc + padded(header.n_descsz);
    }
}

int searchObject(dl_phdr_info* info, std::size_t, void* data)
{
    auto* search = static_cast<NoteSearch*>(data);
    if (info->dlpi_addr != search->base) return 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum && search->version.empty(); ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_NOTE) continue;
        // The loader gives the load address as a number: the segment is there in memory.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        const auto* notes = reinterpret_cast<const char*>(info->dlpi_addr + segment.p_vaddr);
        readNotes(notes, segment.p_memsz, search->version);
    }
    return 1;
}

// The loaded library's version note, found by the load address the loader gave it.
std::string loadedVersion(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        throw standin::PluginLoadError("cannot load plug-in " + path + ": " +
                                       (reason ? reason : "unknown"));
    }
    link_map* map = nullptr;
    NoteSearch search;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) {
        search.base = map->l_addr;
        dl_iterate_phdr(searchObject, &search);
    }
    dlclose(handle);
    return search.version;
}

}  // namespace

PluginIdentity pluginIdentity(const std::string& path)
{
    PluginIdentity identity;
    identity.fileName = std::filesystem::path(path).filename().string();
    identity.version = loadedVersion(path);
    identity.sha256 = fileSha256("plug-in", path);
    return identity;
}

}  // namespace korvahost
