#include "state.h"

#include "winhost.h"

namespace flopdex {

FlopdexState::FlopdexState(HINSTANCE inst) : instance(inst), host(makeIndexHost(*this)) {}

void useFiles(FlopdexState& state, const files::FileOps& ops) { state.files = ops; }

IndexScope indexScope(FlopdexState& s) { return {s.index, s.header, s.rows, s.unlisted, s.host}; }

FlopdexState* stateOf(HWND main) {
  return main ? reinterpret_cast<FlopdexState*>(GetWindowLongPtrA(main, GWLP_USERDATA)) : nullptr;
}

void attachState(HWND main, FlopdexState& state) {
  SetWindowLongPtrA(main, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  state.main = main;
}

}  // namespace flopdex
