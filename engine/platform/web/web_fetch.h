// The scores server's client in the browser: requests made with the page's fetch.
#pragma once

#include <memory>
#include <string>

#include "engine/sdk/http_transport.h"

namespace engine {

std::unique_ptr<sdk::HttpTransport> createWebFetchTransport(const std::string& baseUrl);

}  // namespace engine
