// The text of a system descriptor with one key profile, "user" (a common
// name only), as the start-up and CA tests write it for the program to read.
#pragma once

#include <string>

namespace viewtest {

// `core`: more of the core element after the profiles; `app`: the
// application element ("" for none).
inline std::string userProfileDescriptor(int id = 7, const std::string& core = "", const std::string& app = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vpkix><core><profiles><user capt=\"Користувач\" id=\"" +
         std::to_string(id) + "\"><subject><CN/></subject></user></profiles>" + core + "</core>" + app + "</vpkix>\n";
}

}  // namespace viewtest
