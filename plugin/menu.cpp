// Initialization: the plug-in's command in the host's Utilities menu, after a separator
// unless the menu already ends with one.
#include "plugin/plugin.h"

namespace {

constexpr int32_t kCommandNumber = 1;
constexpr uint32_t kSeparatorIdType = 0x39; // top 8 bits of a separator's id

// Appends the first of Separator1..Separator9 that the menu does not hold yet.
void appendSeparator(HostId menu)
{
    char name[] = "SeparatorX";
    for (char digit = '1'; digit <= '9'; ++digit) {
        name[9] = digit;
        HostId separator = GetNamedObject(0, TV_OBJECT_SEPARATOR, name);
        if (IsInMenu(menu, separator, 0) == 0) {
            AddToMenu(menu, separator);
            return;
        }
    }
}

} // namespace

// Installs the command on code 1; any other code calls no host operation at all.
void InstallCommand(int32_t code)
{
    if (code != TV_INITIALIZE_STARTED)
        return;
    SetHostSwitch(8, 1);
    HostId menu = GetNamedObject(0, TV_OBJECT_MENU, "UtilitiesMenu");

    HostId item = GetIdProperty(0, menu, TV_PROP_FIRST_MENU_ITEM);
    if (item != 0) {
        for (HostId next = GetIdProperty(menu, item, TV_PROP_NEXT_MENU_ITEM); next != 0;
             next = GetIdProperty(menu, item, TV_PROP_NEXT_MENU_ITEM))
            item = next;
        if ((item >> 24) != kSeparatorIdType)
            appendSeparator(menu);
    }
    AddMenuCommand(kCommandNumber, menu, "torvane", kCommandLabel, "");
}
