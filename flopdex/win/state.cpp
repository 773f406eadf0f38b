/*
 * Keeps a FlopdexState in its main window's user data and points the state's host at the open
 * place: a folder through the state's own file operations, or a disk image whose operations lie
 * over them.
 */
#include "state.h"

#include "winhost.h"

namespace flopdex {

FlopdexState::FlopdexState(HINSTANCE inst) : instance(inst), host(makeIndexHost(*this)) {}

void useFiles(FlopdexState& state, const files::FileOps& ops) {
  state.files = ops;
  // The image keeps a copy of the operations it lies on.
  if (state.image) usePlace(state, state.folder, true);
}

void usePlace(FlopdexState& state, const std::string& path, bool image) {
  state.folder = path;
  if (image) {
    // Built over the current state.files, so useFiles must open the image again after replacing
    // them.
    state.image = std::make_unique<files::ImageFiles>(state.files, path);
    state.host.files = &state.image->ops();
    state.host.folder.clear();  // names in the image's root
  } else {
    state.image.reset();
    state.host.files = &state.files;
    state.host.folder = hostFolder(path);
  }
}

IndexScope indexScope(FlopdexState& s) { return {s.index, s.header, s.rows, s.unlisted, s.host}; }

FlopdexState* stateOf(HWND main) {
  return main ? reinterpret_cast<FlopdexState*>(GetWindowLongPtrA(main, GWLP_USERDATA)) : nullptr;
}

void attachState(HWND main, FlopdexState& state) {
  SetWindowLongPtrA(main, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  state.main = main;
}

}  // namespace flopdex
