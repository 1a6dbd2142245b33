// The edge of every event handler: an error that leaves a handler's body is
// caught here and shown in the error box, and the program goes on. Qt does
// not allow an exception to pass through its own frames, so each handler runs
// its body inside Guarded().
#pragma once

#include <exception>
#include <utility>

namespace ozlo::gui {

// Shows the error in the error box (its message, the application title as
// caption, an error icon, OK). Never throws.
void HandleException(std::exception_ptr error) noexcept;

template <typename Body>
void Guarded(Body&& body) noexcept
{
    try {
        std::forward<Body>(body)();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

}  // namespace ozlo::gui
