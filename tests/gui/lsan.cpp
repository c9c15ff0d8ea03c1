// Linked into every graphical test program: Xlib, Xt and Motif keep
// per-display and per-class memory until the process ends (and Xt drops a
// little when a display cannot be opened), so the leak check reports only
// what our own code loses.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libXm.so\nleak:libXt.so\nleak:libX11.so\nleak:libXft.so\nleak:libfontconfig.so\n"
         "leak:libxcb.so\nleak:libXrender.so\nleak:libfreetype.so\n";
}

extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
