// playhost_shader_translator: the process in which the Vulkan device's shader bytecode
// translator runs. The engine starts it with its end of a socket as descriptor 3 and talks to it
// over that; it is of no use on its own.
#include <cstdio>

#include "gpu/vulkan/VulkanDxbcTranslator.h"

// Under the sanitizers a crash in the translating library must still end this process by its
// signal, which is how the engine tells a shader that stopped the translator.
extern "C" const char* __asan_default_options() {
    return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:detect_leaks=0";
}

int main(int argc, char** argv) {
    if (argc > 1) {
        std::fprintf(stderr, "%s: started by the engine only (it translates shaders over descriptor 3)\n", argv[0]);
        return 2;
    }
    VulkanDxbcTranslator::Serve(3);
}
