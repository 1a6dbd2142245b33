#include "Guard.h"

#include "Dialogs.h"

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

namespace ozlo::gui {

void HandleException(std::exception_ptr error) noexcept
{
    std::string message;
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        message = "There is not enough memory to go on with this.";
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "An unexpected error stopped this action.";
    }
    try {
        ShowErrorBox(message);
    } catch (...) {
        // Even the box failed: the message goes where a developer sees it.
        std::fprintf(stderr, "ozlotar: %s\n", message.c_str());
    }
}

}  // namespace ozlo::gui
