// A stand-in for the quiz in the harness's own tests: writes to standard
// output one record per argument up to "--", each a write of that many bytes
// of 'x'. What follows "--" (the quiz's own command) is ignored.

#include <unistd.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc && std::string(argv[i]) != "--"; ++i) {
        const std::string record(std::strtoul(argv[i], nullptr, 10), 'x');
        if (write(STDOUT_FILENO, record.data(), record.size()) !=
            static_cast<ssize_t>(record.size())) {
            return 1;
        }
    }
    return 0;
}
