// The built-in month calendar and date-time picker classes.
#pragma once

#include <string_view>

#include "platform/window.h"

namespace platform::win {

// The procedure of the built-in class with this lower-case name ("sysmonthcal32",
// "sysdatetimepick32"); null for any other name.
WndProc date_widget_proc(std::u16string_view class_key);

}  // namespace platform::win
