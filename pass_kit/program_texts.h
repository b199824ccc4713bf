// The fragment texts of the framework's own programs. A null text means the
// pass does not exist in this build yet; its program is then not compiled and
// its pass does not run.
#pragma once

struct FXProgramTexts {
  const char* mask = nullptr;
  const char* blur = nullptr;
  const char* motion = nullptr;
  const char* physics = nullptr;
  const char* physicsTaps = nullptr;  // the physics pass's paired taps
  const char* physicsGradients = nullptr;  // the flow window's differences, once per texel
  const char* stab = nullptr;
  const char* maskStab = nullptr;
  const char* inertiaPre = nullptr;
  const char* reveal = nullptr;
  const char* revealChanges = nullptr;  // the reveal's changed test once per pixel, counted across
  const char* blit = nullptr;
  const char* discTaps = nullptr;  // the inertia disc's two-channel copy of the displacement
};

// The texts compiled into the plugin.
FXProgramTexts defaultProgramTexts();

// The analysis passes' reference texts, before their fast paths, for
// comparisons and measurements: the mask blur without its "Full Frame"
// shortcut (the same bits at the earlier price); no gradients pass, so the
// physics window takes its five reads per tap, and no reveal changes pass, so
// the reveal history tests its nine positions itself (the fast paths' sums
// differ from these by a few ulps, their counts at a rare pixel). The other texts are `texts`' own.
FXProgramTexts referenceFieldTexts(FXProgramTexts texts);
