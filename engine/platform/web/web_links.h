// Web addresses in a browser: a new tab, with no way back to the game's page from it. Application::openURL checks the address first (http and https only).
#pragma once

#include <string>

namespace engine::web {

// False with `error` set when the browser refused to open a tab (a pop-up blocker).
bool openInNewTab(const std::string& url, std::string& error);

}  // namespace engine::web
