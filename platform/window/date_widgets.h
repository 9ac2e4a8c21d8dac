// The built-in month calendar and date-time picker classes.
#pragma once

#include <string_view>

#include "platform/window.h"

namespace platform::win {

// The built-in class with this lower-case name ("sysmonthcal32", "sysdatetimepick32"):
// its name as the system spells it, whatever case it was first asked for in, and its
// procedure; a null procedure for any other name.
struct DateWidgetClass {
    std::u16string_view name;
    WndProc proc;
};
DateWidgetClass date_widget_class(std::u16string_view class_key);

}  // namespace platform::win
