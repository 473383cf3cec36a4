// The resource number of the program's icon, shared by the resource script
// (app_icon.rc.in) and the code that loads it for the window class.
#pragma once

#define SFX_APP_ICON 1
