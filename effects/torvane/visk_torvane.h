// VISK_Torvane: the pixel fire. Its parameters and its shader text; everything
// else comes from the framework.
#pragma once
#include "framework/fx_base.h"

class VISK_Torvane : public FXBase {
 public:
  VISK_Torvane();
  ~VISK_Torvane() override;
};
