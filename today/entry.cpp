// The two entries the home screen finds by name in the item library.
#include "today/today_item.h"

extern "C" __attribute__((visibility("default"))) bool DllMain(platform::TodayInstance instance, uint32_t reason,
                                                               void*) {
    return today_dll_main(instance, reason);
}

extern "C" __attribute__((visibility("default"))) platform::Hwnd InitializeCustomItem(platform::TodayListItem* item,
                                                                                     platform::Hwnd parent) {
    return initialize_custom_item(item, parent);
}
