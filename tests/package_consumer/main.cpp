// Converts the UCS-2BE text of "桃花" to BIG5 through the C++ interface and
// prints the BIG5 bytes in hex.
#include <cstdio>
#include <exception>
#include <string>

#include <icv/converter.hpp>

int main() {
    try {
        icv::converter conv("BIG5", "UCS-2BE", 0, MODULE_DIR);
        const std::string big5 = conv.convert(std::string("\x68\x43\x82\xB1", 4));
        for (unsigned char byte : big5) {
            std::printf("%02x", byte);
        }
        std::printf("\n");
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "consumer: %s\n", e.what());
        return 1;
    }
}
