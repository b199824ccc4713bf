// The physics pass's earlier text, two runs a frame with one output each.
#pragma once

namespace fieldtest {

extern const char* const kPhysicsTwoRunsText;

}  // namespace fieldtest
