#if defined(__EMSCRIPTEN__)
#include "engine/platform/web/web_links.h"

#include <emscripten.h>

namespace engine::web {
namespace {
EM_JS(int, pageOpenTab, (const char* url), {
    // A tap lets the page open a window for a few seconds, so the frame after it still may.
    // Asked with "noopener" a browser hands back no window even when it opened one, so the
    // link to this page is cut by hand instead, and a refusal (a pop-up blocker) shows.
    var tab = window.open(UTF8ToString(url), "_blank");
    if (!tab) return 0;
    tab.opener = null;
    return 1;
});
}  // namespace

bool openInNewTab(const std::string& url, std::string& error) {
    if (pageOpenTab(url.c_str())) return true;
    error = "the browser did not open a tab";
    return false;
}

}  // namespace engine::web
#endif
