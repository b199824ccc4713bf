#include "framework/fx_base.h"

void FXBase::assembleMainProgram(const std::string& shaderText, bool) { SetFragmentShader(shaderText); }
