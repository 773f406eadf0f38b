#include "state.h"

#include "winhost.h"

namespace flopdex {

FlopdexState::FlopdexState(HINSTANCE inst) : instance(inst), host(makeIndexHost(*this)) {}

FlopdexState* stateOf(HWND main) {
  return main ? reinterpret_cast<FlopdexState*>(GetWindowLongPtrA(main, GWLP_USERDATA)) : nullptr;
}

void attachState(HWND main, FlopdexState& state) {
  SetWindowLongPtrA(main, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  state.main = main;
}

}  // namespace flopdex
