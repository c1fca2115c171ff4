// A Windows program built without any of the protections, for the hardening
// check to find each shortfall in: linked without the loader's flags, built
// without the stack protector, and with a section that is writable code.
#include <cstring>

asm(".section .wxdata,\"wx\"\n"
    ".byte 0xc3\n"
    ".text\n");

int main(int argc, char **argv)
{
    // An array on the stack is what the stack protector would guard.
    char copy[64];
    std::strncpy(copy, argc > 0 ? argv[0] : "", sizeof copy - 1);
    copy[sizeof copy - 1] = '\0';
    return std::strlen(copy) > 1000 ? 1 : 0;
}
