// The plug-in's version, carried in an ELF note of the library file (".note.korva_f", owner
// "korva", type 1, the version's text): the version the packages carry, so that a tool which
// loaded the file can say which build it is. It is a note and not a symbol, since the library's
// exports are the host's interface and nothing else. The note is in a loaded segment (PT_NOTE),
// so that it can be read from the loaded library as well as from its file.

#ifndef KORVA_VERSION
#error "KORVA_VERSION names the version the packages carry (plugin/CMakeLists.txt)"
#endif

// namesz, descsz, type; then the owner's name and the version, each padded to four bytes.
// "%note" rather than "@note": on ARM '@' starts a comment.
asm(".pushsection .note.korva_f,\"a\",%note\n"
    ".balign 4\n"
    ".long 2f - 1f\n"
    ".long 4f - 3f\n"
    ".long 1\n"
    "1: .asciz \"korva\"\n"
    "2: .balign 4\n"
    "3: .asciz \"" KORVA_VERSION
    "\"\n"
    "4: .balign 4\n"
    ".popsection\n");
