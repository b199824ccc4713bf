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
  const char* stab = nullptr;
  const char* maskStab = nullptr;
  const char* inertiaPre = nullptr;
  const char* reveal = nullptr;
  const char* blit = nullptr;
};

// The texts compiled into the plugin.
FXProgramTexts defaultProgramTexts();

// The analysis passes' texts as they were before their fast paths (the mask
// blur without its "Full Frame" shortcut), for comparisons and measurements:
// the same bits at the earlier price. The other texts are `texts`' own.
FXProgramTexts referenceFieldTexts(FXProgramTexts texts);
