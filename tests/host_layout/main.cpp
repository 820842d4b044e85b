// A broken korva-host tree for scripts/check-host-layout.sh: the command gamma has no folder,
// commands/stray/ has no command, commands/notes.txt is no folder, loose.cpp stands at the top,
// two files are named like tests, and development.md's folder table lists gone/ and leaves out
// undocumented/.
const Row kCommands[] = {
    {"alpha", alphaCommand, "the first"},
    {"beta", betaCommand, "the second"},
    {"gamma", gammaCommand, "the third"},
};
