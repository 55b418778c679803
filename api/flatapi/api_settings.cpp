#include "api/flatapi/api_settings.h"

#include "rtl/ini.h"
#include "rtl/settings.h"

bool vyxPrivateKeyExportAllowed() {
  TCString file = TCSettings::settingsDir();
  file += "/VyX509API.ini";
  return getPrivateProfileInt("", "allowPrivateKeyExport", 0, file.c_str()) != 0;
}
