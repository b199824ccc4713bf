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
  const char* inertiaTiles = nullptr;  // where the inertia disc can move a pixel, by blocks
  const char* reveal = nullptr;
  const char* blit = nullptr;
  const char* discTaps = nullptr;  // the inertia disc's two-channel copy of the displacement
};

// The texts compiled into the plugin.
FXProgramTexts defaultProgramTexts();

// The analysis passes' reference texts, before their fast paths, for
// comparisons and measurements: the mask blur without its "Full Frame"
// shortcut (the same bits at the earlier price); no gradients pass, so the
// physics window takes its five reads per tap (the fast path's sums differ
// from these by a few ulps). The other texts are `texts`' own; the reference
// stage also leaves out the input stabiliser's changed test, so the reveal
// history tests its nine positions itself.
FXProgramTexts referenceFieldTexts(FXProgramTexts texts);
