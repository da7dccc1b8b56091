// Sanitizer settings compiled into sanitizer builds of the shell, so that every run (tests, or a
// newcomer starting build/debug/shell/tavelo) gets them without any environment variable.

extern "C" {

// The libraries under the window keep caches for the life of the process (font sets, the
// JavaScript engine's per-thread data) and never free them; LeakSanitizer would report them at
// every exit and turn a clean exit into status 1. A report is dropped only when the allocation
// was made inside one of these libraries: leaks of our own allocations, and of GLib and GTK
// objects we fail to release, still fail the run. The libraries carry no frame pointers, so a
// report's stack ends at their first frame, which is what these lines match.
const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libjavascriptcoregtk-6.0.so\n";
}

}  // extern "C"
