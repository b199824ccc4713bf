// The live debris pieces of the one debris state in the current context, as
// a host that sees only GL names can count them (the bench's debris rows, the
// fields' accuracy test).
#pragma once

namespace census {

// Read back between frames, never inside a timed one (the plugin itself
// reads nothing back). A host sees only GL names: it finds the state's eight 96x1 RGBA32F stage
// textures by probing every name below a fresh one (Mesa hands names out in
// increasing order, as the host's census relies on). A state makes them in
// the order half A stages 0 to 3, half B stages 0 to 3, so in name order the
// second and the sixth hold the lives (stage 1, x; above 0 is alive). The
// current half is the newer one: every piece alive in both halves is one step
// older there, and with none alive in both, the newer half's live pieces were
// all born in its step (life exactly 1). -1 when it cannot be told.
int liveDebrisPieces();

}  // namespace census
