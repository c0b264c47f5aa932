/*
 * Finds out which build an executable or library is by reading the ELF notes of its loaded image.
 * dl_iterate_phdr hands the loaded objects to visit(), which stops at the wanted one and lets
 * readNotes() fill the identity from its note segments. A library is matched by the name its
 * dlopen handle's link map gives. Where no note is found the fields stay empty, and buildText()
 * words that case.
 */
#include "hostkit/BuildIdentity.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstring>

namespace korvanekit {

namespace {

const ElfW(Word) COMMIT_NOTE_TYPE = 1; // as cmake/KorvaneBuildCommit.cmake writes it

std::string hex(const unsigned char* bytes, std::size_t size) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += DIGITS[bytes[i] >> 4];
        text += DIGITS[bytes[i] & 0xf];
    }
    return text;
}

// Rounds up to a multiple of alignment: at 4, a size of 5 gives 8, and 8 stays 8.
std::size_t padded(std::size_t size, std::size_t alignment) {
    return (size + alignment - 1) / alignment * alignment;
}

void readNotes(const dl_phdr_info& object, BuildIdentity& identity) {
    for (ElfW(Half) i = 0; i < object.dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = object.dlpi_phdr[i];
        if (segment.p_type != PT_NOTE) {
            continue;
        }
        // GNU property notes sit in 8-aligned segments; all others in 4-aligned ones.
        const std::size_t alignment = segment.p_align == 8 ? 8 : 4;
        // The program header holds an address relative to where the object was loaded, so the load
        // base is added.
        const unsigned char* at = reinterpret_cast<const unsigned char*>(object.dlpi_addr + segment.p_vaddr);
        const unsigned char* end = at + segment.p_memsz;
        while (at + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) header;
            std::memcpy(&header, at, sizeof header);
            const unsigned char* name = at + sizeof header;
            const unsigned char* desc = name + padded(header.n_namesz, alignment);
            const unsigned char* next = desc + padded(header.n_descsz, alignment);
            // A size that runs past the segment, or wraps so that the step would not go forward,
            // ends this segment; the next one is still read.
            if (next > end || next <= at) {
                break;
            }
            // The size in a note counts the name's closing null, so GNU has 4.
            auto named = [&](const char* expected) {
                return header.n_namesz == std::strlen(expected) + 1 &&
                       std::memcmp(name, expected, header.n_namesz) == 0;
            };
            if (named("GNU") && header.n_type == NT_GNU_BUILD_ID) {
                identity.buildId = hex(desc, header.n_descsz);
            } else if (named("Korvane") && header.n_type == COMMIT_NOTE_TYPE && header.n_descsz > 0) {
                // Cut at the first null, in case the description is padded, and never read past
                // its own size.
                identity.commit.assign(reinterpret_cast<const char*>(desc), ::strnlen(reinterpret_cast<const char*>(desc), header.n_descsz));
            }
            at = next;
        }
    }
}

struct Search {
    const char* name; // nullptr: the executable, which dl_iterate_phdr names first
    BuildIdentity identity;
    bool found = false;
};

int visit(dl_phdr_info* object, std::size_t, void* data) {
    Search& search = *static_cast<Search*>(data);
    if (search.name == nullptr || (object->dlpi_name && std::strcmp(object->dlpi_name, search.name) == 0)) {
        readNotes(*object, search.identity);
        search.found = true;
        // A value other than 0 ends dl_iterate_phdr's walk.
        return 1;
    }
    return 0;
}

} // namespace

BuildIdentity programBuildIdentity() {
    Search search{nullptr, {}};
    ::dl_iterate_phdr(visit, &search);
    return search.identity;
}

BuildIdentity libraryBuildIdentity(void* dlopenHandle) {
    link_map* map = nullptr;
    if (dlopenHandle == nullptr || ::dlinfo(dlopenHandle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        return {};
    }
    Search search{map->l_name, {}};
    ::dl_iterate_phdr(visit, &search);
    return search.identity;
}

std::string buildText(const BuildIdentity& identity) {
    if (identity.buildId.empty()) {
        return identity.commit.empty() ? "no build-id" : "no build-id, commit " + identity.commit;
    }
    return "build-id " + identity.buildId + (identity.commit.empty() ? "" : ", commit " + identity.commit);
}

} // namespace korvanekit
