// The floor: the least an SDL2 + OpenGL ES 3 program can do per frame on this machine, run the way
// the game runs (offscreen window, same context attributes, a glFinish after every swap so the
// time is the frame's and not the driver's queue). The game's figures are read against it.
//   headlong_floor [--draw clear|triangle|fill] [--frames N] [--width W] [--height H] [--fps-cap N]
// "fill" draws one opaque triangle over the whole screen: the least a frame that paints every
// pixel can cost, against a clear that only sets them.
// It prints one JSON line: first_frame_ms (from main to the first frame finished), frame_ms
// (min, p50, mean, max of the frames after the first), cpu_percent (of one core, whole run).
#include <SDL2/SDL.h>
#include <GLES3/gl3.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double cpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

GLuint shader(GLenum type, const char* src) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "floor: shader: %s\n", log);
        std::exit(1);
    }
    return s;
}

int usage(const char* what) {
    std::fprintf(stderr, "floor: %s\nusage: headlong_floor [--draw clear|triangle|fill] [--frames N] [--width W] [--height H] [--fps-cap N]\n", what);
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    const auto start = Clock::now();
    std::string draw = "clear";
    int frames = 300, width = 1280, height = 720, cap = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return usage(("missing value after " + a).c_str());
        const std::string v = argv[++i];
        char* end = nullptr;
        const long n = std::strtol(v.c_str(), &end, 10);
        const bool number = end && *end == 0 && !v.empty();
        if (a == "--draw" && (v == "clear" || v == "triangle" || v == "fill")) draw = v;
        else if (a == "--frames" && number && n > 0) frames = static_cast<int>(n);
        else if (a == "--width" && number && n > 0) width = static_cast<int>(n);
        else if (a == "--height" && number && n > 0) height = static_cast<int>(n);
        else if (a == "--fps-cap" && number && n >= 0) cap = static_cast<int>(n);
        else return usage(("bad " + a + " " + v).c_str());
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* win = SDL_CreateWindow("floor", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext ctx = win ? SDL_GL_CreateContext(win) : nullptr;
    if (!ctx) {
        std::fprintf(stderr, "floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(0);
    GLuint prog = 0, vao = 0;
    const bool triangle = draw != "clear";
    if (triangle) {
        GLuint vs = shader(GL_VERTEX_SHADER,
                           draw == "fill" ? "#version 300 es\nvoid main(){vec2 p=vec2(float((gl_VertexID<<1)&2),float(gl_VertexID&2))*2.0-1.0;"
                                            "gl_Position=vec4(p,0.0,1.0);}\n"
                                          : "#version 300 es\nvoid main(){vec2 p=vec2(float(gl_VertexID==1),float(gl_VertexID==2))*1.6-0.8;"
                                            "gl_Position=vec4(p,0.0,1.0);}\n");
        GLuint fs = shader(GL_FRAGMENT_SHADER, "#version 300 es\nprecision mediump float;out vec4 c;void main(){c=vec4(1.0,0.5,0.2,1.0);}\n");
        prog = glCreateProgram();
        glAttachShader(prog, vs);
        glAttachShader(prog, fs);
        glLinkProgram(prog);
        glGenVertexArrays(1, &vao);
    }
    glViewport(0, 0, width, height);
    std::vector<double> times;
    times.reserve(static_cast<size_t>(frames));
    double firstMs = 0;
    const double cpu0 = cpuSeconds();
    const auto loop0 = Clock::now();
    auto deadline = loop0;
    for (int f = 0; f < frames; ++f) {
        const auto t0 = Clock::now();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        glClearColor(0.3f, 0.5f, 0.8f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (triangle) {
            glUseProgram(prog);
            glBindVertexArray(vao);
            glDrawArrays(GL_TRIANGLES, 0, 3);
        }
        SDL_GL_SwapWindow(win);
        glFinish();
        const auto t1 = Clock::now();
        if (f == 0) {
            firstMs = ms(start, t1);
            deadline = t1;
        } else {
            times.push_back(ms(t0, t1));
        }
        if (cap > 0) {
            deadline += std::chrono::nanoseconds(1000000000LL / cap);
            if (deadline < Clock::now()) deadline = Clock::now();
            std::this_thread::sleep_until(deadline);
        }
    }
    const double wall = ms(loop0, Clock::now()) / 1000.0;
    const double cpu = (cpuSeconds() - cpu0) / wall * 100.0;
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times) sum += t;
    const auto at = [&](double p) { return times.empty() ? 0.0 : times[static_cast<size_t>(p * static_cast<double>(times.size() - 1))]; };
    std::printf("{\"draw\":\"%s\",\"width\":%d,\"height\":%d,\"frames\":%d,\"first_frame_ms\":%.2f,"
                "\"frame_ms\":{\"min\":%.3f,\"p50\":%.3f,\"mean\":%.3f,\"max\":%.3f},\"cpu_percent\":%.1f}\n",
                draw.c_str(), width, height, frames, firstMs, at(0), at(0.5),
                times.empty() ? 0.0 : sum / static_cast<double>(times.size()), at(1), cpu);
    SDL_GL_DeleteContext(ctx);
    SDL_DestroyWindow(win);
    SDL_Quit();
    return 0;
}
