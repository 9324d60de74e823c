/* Test plug-in for the PE loader tests: two plug-in style exports plus one
   helper, built without a C runtime and importing only from msvcrt.dll. */

__declspec(dllimport) double sin(double x);
__declspec(dllimport) int rand(void);

/* Globals are reached through absolute addresses, so these only work once the
   loader has applied the base relocations. */
static int init_count = 40;
static const char *const overlay_names[] = {"flash", "quake", "fade"};
static struct {
  int count;
  const char *const *names;
} overlay_table = {3, overlay_names};

int __stdcall DllEntry(void *module, unsigned reason, void *reserved) {
  (void)module;
  (void)reason;
  (void)reserved;
  return 1;
}

/* Counts calls in a global; returns the new count. */
__declspec(dllexport) int InitMagicPRX(void *host) {
  (void)host;
  return ++init_count;
}

/* Returns the overlay table for kind 0 and, for a positive kind, a value
   computed by the two imported routines (the caller checks it against its
   own stand-ins for them). */
__declspec(dllexport) void *GetEffectOverlayTable(int kind) {
  if (kind == 0) return &overlay_table;
  if (kind > 0) return (void *)(unsigned)(rand() + (int)sin((double)kind));
  return 0;
}

/* Reads the global written by InitMagicPRX. */
__declspec(dllexport) int FixtureInitCount(void) { return init_count; }
