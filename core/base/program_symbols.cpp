/*
 * Opens the running program's own ELF file, loads its section headers, and walks each symbol table
 * together with the string table it links to. Names are offered to the caller's filter, and the
 * accepted symbols are copied out, so the result does not depend on the buffers or the open file.
 */
#include "core/base/program_symbols.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

std::vector<FProgramSymbol>
appReadProgramSymbols(const std::function<bool(unsigned Type, const char* Name)>& Keep)
{
    std::vector<FProgramSymbol> Symbols;
    const int File = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (File < 0) return Symbols;
    // A short read counts as a failure, so no partly filled header or table is used.
    auto ReadAt = [&](void* To, size_t Bytes, off_t At)
    { return pread(File, To, Bytes, At) == static_cast<ssize_t>(Bytes); };
    Elf64_Ehdr Header;
    std::vector<Elf64_Shdr> Sections;
    // The headers are read straight into an array, which works only if the file's entry size
    // equals the structure's.
    if (ReadAt(&Header, sizeof(Header), 0) && Header.e_shentsize == sizeof(Elf64_Shdr))
    {
        Sections.resize(Header.e_shnum);
        if (!ReadAt(Sections.data(), Sections.size() * sizeof(Elf64_Shdr), off_t(Header.e_shoff)))
            Sections.clear();
    }
    for (const Elf64_Shdr& Section : Sections)
    {
        // sh_link is the index of the symbol table's string table, so it must lie inside the
        // section list.
        if (Section.sh_type != SHT_SYMTAB || Section.sh_link >= Sections.size()) continue;
        const Elf64_Shdr& Names = Sections[Section.sh_link];
        std::vector<Elf64_Sym> Table(Section.sh_size / sizeof(Elf64_Sym));
        // One byte more than the names: the last name ends however the file
        // ends.
        std::vector<char> Text(Names.sh_size + 1, '\0');
        if (!ReadAt(Table.data(), Table.size() * sizeof(Elf64_Sym), off_t(Section.sh_offset)) ||
            !ReadAt(Text.data(), Names.sh_size, off_t(Names.sh_offset)))
            continue;
        for (const Elf64_Sym& Symbol : Table)
        {
            // An offset beyond the names would index outside Text.
            if (Symbol.st_name >= Names.sh_size) continue;
            const unsigned Type = ELF64_ST_TYPE(Symbol.st_info);
            const char* Name = &Text[Symbol.st_name];
            if (Keep(Type, Name))
                Symbols.push_back({uintptr_t(Symbol.st_value), size_t(Symbol.st_size), Type, Name});
        }
    }
    close(File);
    return Symbols;
}
