/* Bare plug-in stubs: an empty initialiser, a null overlay table, an entry point reporting
   success. */
extern "C" __declspec(dllexport) void InitMagicPRX(void*) {}
extern "C" __declspec(dllexport) void* GetEffectOverlayTable(int) { return nullptr; }
extern "C" int __stdcall PluginDllEntry(void*, unsigned, void*) { return 1; }
