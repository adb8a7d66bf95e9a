// build/headlong: the game, interactive or headless.
#include <cstdio>

#include "app/options.h"
#include "app/runner.h"
#include "app/setup.h"

int main(int argc, char** argv) {
    app::markStart();
    app::RunOptions options;
    std::string message;
    switch (app::parseOptions(argc, argv, options, message)) {
        // Help and version text go to standard output as they stand, while an error goes to
        // standard error with a newline added.
        case app::ParseResult::Exit0: std::fputs(message.c_str(), stdout); return 0;
        case app::ParseResult::Exit2: std::fprintf(stderr, "%s\n", message.c_str()); return 2;
        case app::ParseResult::Run: break;
    }
    // An export replaces the run: its result becomes the exit status.
    if (!options.exportAnimsDir.empty()) return app::exportAnimations(options.exportAnimsDir);
    return app::run(options);
}
