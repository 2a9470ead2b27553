#pragma once

// The desktop's side of Pin a Guide on an X11 session: the application in
// front and bringing it forward, the windows that come forward during the
// pick, the pointer and keyboard grab, the overlay, the picker, and the
// element reading through the accessibility service on its own look-up
// thread (the interface thread never talks to the accessibility bus).

namespace quorva {

struct PinFlowEnvironment;

void fillDesktopPinFlow(PinFlowEnvironment& env);

} // namespace quorva
