#pragma once

namespace varnel::fuzz {

// The application object every target needs, made once. The targets keep off the
// session bus: the broker then serves this process only, and the peer link is its bus.
void StartApplication();

} // namespace varnel::fuzz
