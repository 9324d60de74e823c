// Entry point of the DLL build: the plug-in needs no start-up work, so it
// only reports success.
extern "C" int __stdcall PluginDllEntry(void*, unsigned, void*) { return 1; }
